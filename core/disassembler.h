// Program memory to sdas8051 source text, one instruction at a time: the
// text the debugger's disassembly, the console's `dis` and the debug
// adapter show. Assembling the text at the instruction's address gives back
// its bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vardek {

using ProgramMemory = std::span<const std::uint8_t, 65536>;

// The label to show for a code address (from a debug file), or nothing.
using SymbolLookup = std::function<std::optional<std::string>(std::uint16_t)>;

struct DisassembledInstruction {
    std::uint16_t address = 0;
    std::uint8_t length = 1;
    std::array<std::uint8_t, 3> bytes{};  // the first `length` are the instruction's
    // One line of sdas8051 source, no line end: "mov a,#0x12", "setb P1.2",
    // "ljmp 0x1234", ".db 0xa5".
    std::string text;
    // Where a jump, call or branch goes when taken; none for returns and
    // JMP @A+DPTR, whose target is only known while running.
    std::optional<std::uint16_t> target;
};

// The instruction at `address`. Operand bytes past 0xFFFF come from 0x0000
// on, as the core fetches them. Code targets are shown as `symbols` names
// them, else as absolute addresses. A branch or AJMP/ACALL whose real target
// the assembler cannot encode from this address (the offset wraps past the
// top of memory, or the following instruction starts a new 2 KiB page) is
// written as `.db` bytes with the instruction in a comment.
DisassembledInstruction Disassemble(ProgramMemory code, std::uint16_t address, const SymbolLookup& symbols = {});

// `count` instructions from `address` on, each starting where the last ended.
std::vector<DisassembledInstruction> DisassembleRange(ProgramMemory code, std::uint16_t address, std::size_t count,
                                                      const SymbolLookup& symbols = {});

// The name sdas8051 knows for the SFR byte at `address` (0x80-0xFF): "P1",
// "TMOD"; none for an address without one.
std::optional<std::string_view> SfrName(std::uint8_t address);

// "1000: 74 12     mov a,#0x12": the address, the bytes padded to three
// columns, the text.
std::string ListingLine(const DisassembledInstruction& instruction);

}  // namespace vardek
