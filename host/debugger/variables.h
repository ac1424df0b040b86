// C variables from the debug file as the debugger's front ends show them:
// where their bytes are (memory, a bit, registers, a stack frame), their C
// type by name, their value read from the machine now, their parts (array
// elements, struct members), and writing a value typed by the user.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/debugger/debug_info.h"

namespace vardek {

struct StackFrame;

// Where a variable's bytes are.
struct Storage {
    enum class Kind {
        Memory,     // `size` bytes from `address` in SDCC's space `space`
        Bit,        // the bit at bit address `address`
        Registers,  // one iram byte a register, low byte first
        Nowhere,    // the compiler kept no place for it here
    };
    Kind kind = Kind::Nowhere;
    char space = 'Z';
    std::uint16_t address = 0;
    std::vector<std::uint8_t> registers;  // iram addresses
    std::vector<std::string> registerNames;
};

// One variable, or a part of one.
struct Variable {
    std::string name;
    debug_info::TypeChain type;
    Storage storage;
    // Registers may be shared: "in r7; may be stale". Linker-only records:
    // "type unknown".
    std::string note;
};

// One sentence saying why a variable cannot be read or written as asked.
class VariableError : public DebugError {
public:
    using DebugError::DebugError;
};

// "unsigned char", "int", "long", "struct pair", "unsigned char [3]",
// "__xdata unsigned char *", "__bit".
std::string TypeName(const debug_info::TypeChain& type);
// "data 0x09", "xdata 0x0002", "bit 0x00", "r7", "r6 r7", "nowhere".
std::string StorageText(const Storage& storage);
// The value as C would write it: integers in decimal ("-3"), chars with
// their character ("65 'A'"), arrays by element and structs by member
// ("{197, -13, 0}", "{x = 1, y = 2}"), pointers as the place they point at
// and, outside arrays and structs, its value ("xdata 0x0002 -> 300",
// "code 0x0120 -> \"ding\"", "code 0x0067 <ring>", "NULL"), bits as 0 or 1,
// floats; the bytes in hex where the type is not known, "?" where there
// are none. Long arrays end in "...".
std::string ValueText(const Variable& variable, const debug_info::DebugInfo& info);
// Array elements and struct members; none for other types.
std::vector<Variable> PartsOf(const Variable& variable, const debug_info::DebugInfo& info);
// Writes `text`, a C integer literal with an optional minus sign, checked
// against the type's width and sign (0 or 1 for a bit). Throws
// VariableError, changing nothing, for other types and values.
void WriteValue(const Variable& variable, std::string_view text);

// A global or file-scope symbol, or a local of a frame whose stack place
// is `framePointer` (the frame's _bp, in --stack-auto builds).
Variable VariableOf(const debug_info::Symbol& symbol, int registerBank = 0,
                    std::optional<std::uint8_t> framePointer = std::nullopt);
// The locals and arguments of the frame's function, in the order of the
// debug file; none outside every known function.
std::vector<Variable> LocalsOf(const debug_info::DebugInfo& info, const StackFrame& frame);
std::vector<Variable> GlobalsOf(const debug_info::DebugInfo& info);
// "name", "name.member", "name[2]", "name[1].low": a local of the frame
// first, then a global. Throws VariableError when there is none.
Variable FindVariable(const debug_info::DebugInfo& info, const StackFrame* frame, std::string_view path);

// What the Watch shows of a global: name, type, space, address, size, value.
struct VariableView {
    std::string name;
    std::string type;
    std::string space;  // "data", "xdata", "code", "bit" ...
    std::optional<std::uint16_t> address;
    unsigned size = 0;
    std::string value;
};

VariableView ViewOf(const debug_info::Symbol& symbol, const debug_info::DebugInfo& info);

// Every global and file-scope variable, in the order of the debug file.
std::vector<VariableView> GlobalVariables(const debug_info::DebugInfo& info);

}  // namespace vardek
