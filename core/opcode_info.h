// What each of the 256 opcode bytes is, from the published MCS-51
// instruction set: mnemonic, operand forms, length in bytes and machine
// cycles on the real part (one machine cycle is 12 crystal periods). The one
// place instruction lengths and cycle counts are written down; the handlers
// keep their own knowledge of their encodings for speed, and the tests hold
// them to this table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vardek {

// Operand forms in the instruction set's notation (OperandNotation gives the
// text). Rn and @Ri take the register from the opcode's low bits, addr11 its
// high three bits from the opcode's top bits.
enum class Operand : std::uint8_t {
    None,
    A,
    AB,
    C,
    Dptr,
    AtDptr,       // @DPTR
    AtAPlusDptr,  // @A+DPTR
    AtAPlusPc,    // @A+PC
    Rn,
    AtRi,         // @Ri
    Direct,       // an internal data address, one byte
    Immediate,    // #data, one byte
    Immediate16,  // #data16, high byte first
    Bit,          // a bit address, one byte
    NotBit,       // /bit: the complement of the bit, one byte
    Rel,          // a signed offset from the following instruction, one byte
    Addr11,
    Addr16,  // high byte first
};

// How many bytes after the opcode the operand takes.
constexpr int OperandBytes(Operand operand) {
    switch (operand) {
    case Operand::Direct:
    case Operand::Immediate:
    case Operand::Bit:
    case Operand::NotBit:
    case Operand::Rel:
    case Operand::Addr11:  // the low eight address bits; the rest is in the opcode
        return 1;
    case Operand::Immediate16:
    case Operand::Addr16:
        return 2;
    default:
        return 0;
    }
}

struct OpcodeInfo {
    std::string_view mnemonic;          // lower case, as sdas8051 reads it; empty for the reserved 0xA5
    std::array<Operand, 3> operands{};  // in source order, Operand::None after the last
    std::uint8_t length = 1;            // bytes, the opcode included
    std::uint8_t cycles = 1;            // machine cycles
};

constexpr bool HasOperand(const OpcodeInfo& info, Operand operand) {
    for (Operand o : info.operands)
        if (o == operand) return true;
    return false;
}

namespace opcode_info_detail {

using O = Operand;

// One row per instruction form of the published table. A row whose operands
// include Rn stands for the 8 opcodes from `first`, @Ri for 2, addr11 for 8
// spaced 0x20 apart (one per value of address bits 10-8).
struct FormRow {
    std::uint8_t first;
    OpcodeInfo info;
};

// clang-format off
inline constexpr FormRow formRows[] = {
    {0x00, {"nop",   {},                          1, 1}},
    {0x01, {"ajmp",  {O::Addr11},                 2, 2}},
    {0x02, {"ljmp",  {O::Addr16},                 3, 2}},
    {0x03, {"rr",    {O::A},                      1, 1}},
    {0x04, {"inc",   {O::A},                      1, 1}},
    {0x05, {"inc",   {O::Direct},                 2, 1}},
    {0x06, {"inc",   {O::AtRi},                   1, 1}},
    {0x08, {"inc",   {O::Rn},                     1, 1}},
    {0x10, {"jbc",   {O::Bit, O::Rel},            3, 2}},
    {0x11, {"acall", {O::Addr11},                 2, 2}},
    {0x12, {"lcall", {O::Addr16},                 3, 2}},
    {0x13, {"rrc",   {O::A},                      1, 1}},
    {0x14, {"dec",   {O::A},                      1, 1}},
    {0x15, {"dec",   {O::Direct},                 2, 1}},
    {0x16, {"dec",   {O::AtRi},                   1, 1}},
    {0x18, {"dec",   {O::Rn},                     1, 1}},
    {0x20, {"jb",    {O::Bit, O::Rel},            3, 2}},
    {0x22, {"ret",   {},                          1, 2}},
    {0x23, {"rl",    {O::A},                      1, 1}},
    {0x24, {"add",   {O::A, O::Immediate},        2, 1}},
    {0x25, {"add",   {O::A, O::Direct},           2, 1}},
    {0x26, {"add",   {O::A, O::AtRi},             1, 1}},
    {0x28, {"add",   {O::A, O::Rn},               1, 1}},
    {0x30, {"jnb",   {O::Bit, O::Rel},            3, 2}},
    {0x32, {"reti",  {},                          1, 2}},
    {0x33, {"rlc",   {O::A},                      1, 1}},
    {0x34, {"addc",  {O::A, O::Immediate},        2, 1}},
    {0x35, {"addc",  {O::A, O::Direct},           2, 1}},
    {0x36, {"addc",  {O::A, O::AtRi},             1, 1}},
    {0x38, {"addc",  {O::A, O::Rn},               1, 1}},
    {0x40, {"jc",    {O::Rel},                    2, 2}},
    {0x42, {"orl",   {O::Direct, O::A},           2, 1}},
    {0x43, {"orl",   {O::Direct, O::Immediate},   3, 2}},
    {0x44, {"orl",   {O::A, O::Immediate},        2, 1}},
    {0x45, {"orl",   {O::A, O::Direct},           2, 1}},
    {0x46, {"orl",   {O::A, O::AtRi},             1, 1}},
    {0x48, {"orl",   {O::A, O::Rn},               1, 1}},
    {0x50, {"jnc",   {O::Rel},                    2, 2}},
    {0x52, {"anl",   {O::Direct, O::A},           2, 1}},
    {0x53, {"anl",   {O::Direct, O::Immediate},   3, 2}},
    {0x54, {"anl",   {O::A, O::Immediate},        2, 1}},
    {0x55, {"anl",   {O::A, O::Direct},           2, 1}},
    {0x56, {"anl",   {O::A, O::AtRi},             1, 1}},
    {0x58, {"anl",   {O::A, O::Rn},               1, 1}},
    {0x60, {"jz",    {O::Rel},                    2, 2}},
    {0x62, {"xrl",   {O::Direct, O::A},           2, 1}},
    {0x63, {"xrl",   {O::Direct, O::Immediate},   3, 2}},
    {0x64, {"xrl",   {O::A, O::Immediate},        2, 1}},
    {0x65, {"xrl",   {O::A, O::Direct},           2, 1}},
    {0x66, {"xrl",   {O::A, O::AtRi},             1, 1}},
    {0x68, {"xrl",   {O::A, O::Rn},               1, 1}},
    {0x70, {"jnz",   {O::Rel},                    2, 2}},
    {0x72, {"orl",   {O::C, O::Bit},              2, 2}},
    {0x73, {"jmp",   {O::AtAPlusDptr},            1, 2}},
    {0x74, {"mov",   {O::A, O::Immediate},        2, 1}},
    {0x75, {"mov",   {O::Direct, O::Immediate},   3, 2}},
    {0x76, {"mov",   {O::AtRi, O::Immediate},     2, 1}},
    {0x78, {"mov",   {O::Rn, O::Immediate},       2, 1}},
    {0x80, {"sjmp",  {O::Rel},                    2, 2}},
    {0x82, {"anl",   {O::C, O::Bit},              2, 2}},
    {0x83, {"movc",  {O::A, O::AtAPlusPc},        1, 2}},
    {0x84, {"div",   {O::AB},                     1, 4}},
    {0x85, {"mov",   {O::Direct, O::Direct},      3, 2}},  // bytes: source, then destination
    {0x86, {"mov",   {O::Direct, O::AtRi},        2, 2}},
    {0x88, {"mov",   {O::Direct, O::Rn},          2, 2}},
    {0x90, {"mov",   {O::Dptr, O::Immediate16},   3, 2}},
    {0x92, {"mov",   {O::Bit, O::C},              2, 2}},
    {0x93, {"movc",  {O::A, O::AtAPlusDptr},      1, 2}},
    {0x94, {"subb",  {O::A, O::Immediate},        2, 1}},
    {0x95, {"subb",  {O::A, O::Direct},           2, 1}},
    {0x96, {"subb",  {O::A, O::AtRi},             1, 1}},
    {0x98, {"subb",  {O::A, O::Rn},               1, 1}},
    {0xA0, {"orl",   {O::C, O::NotBit},           2, 2}},
    {0xA2, {"mov",   {O::C, O::Bit},              2, 1}},
    {0xA3, {"inc",   {O::Dptr},                   1, 2}},
    {0xA4, {"mul",   {O::AB},                     1, 4}},
    {0xA5, {"",      {},                          1, 1}},  // reserved: runs as NOP here
    {0xA6, {"mov",   {O::AtRi, O::Direct},        2, 2}},
    {0xA8, {"mov",   {O::Rn, O::Direct},          2, 2}},
    {0xB0, {"anl",   {O::C, O::NotBit},           2, 2}},
    {0xB2, {"cpl",   {O::Bit},                    2, 1}},
    {0xB3, {"cpl",   {O::C},                      1, 1}},
    {0xB4, {"cjne",  {O::A, O::Immediate, O::Rel},    3, 2}},
    {0xB5, {"cjne",  {O::A, O::Direct, O::Rel},       3, 2}},
    {0xB6, {"cjne",  {O::AtRi, O::Immediate, O::Rel}, 3, 2}},
    {0xB8, {"cjne",  {O::Rn, O::Immediate, O::Rel},   3, 2}},
    {0xC0, {"push",  {O::Direct},                 2, 2}},
    {0xC2, {"clr",   {O::Bit},                    2, 1}},
    {0xC3, {"clr",   {O::C},                      1, 1}},
    {0xC4, {"swap",  {O::A},                      1, 1}},
    {0xC5, {"xch",   {O::A, O::Direct},           2, 1}},
    {0xC6, {"xch",   {O::A, O::AtRi},             1, 1}},
    {0xC8, {"xch",   {O::A, O::Rn},               1, 1}},
    {0xD0, {"pop",   {O::Direct},                 2, 2}},
    {0xD2, {"setb",  {O::Bit},                    2, 1}},
    {0xD3, {"setb",  {O::C},                      1, 1}},
    {0xD4, {"da",    {O::A},                      1, 1}},
    {0xD5, {"djnz",  {O::Direct, O::Rel},         3, 2}},
    {0xD6, {"xchd",  {O::A, O::AtRi},             1, 1}},
    {0xD8, {"djnz",  {O::Rn, O::Rel},             2, 2}},
    {0xE0, {"movx",  {O::A, O::AtDptr},           1, 2}},
    {0xE2, {"movx",  {O::A, O::AtRi},             1, 2}},
    {0xE4, {"clr",   {O::A},                      1, 1}},
    {0xE5, {"mov",   {O::A, O::Direct},           2, 1}},
    {0xE6, {"mov",   {O::A, O::AtRi},             1, 1}},
    {0xE8, {"mov",   {O::A, O::Rn},               1, 1}},
    {0xF0, {"movx",  {O::AtDptr, O::A},           1, 2}},
    {0xF2, {"movx",  {O::AtRi, O::A},             1, 2}},
    {0xF4, {"cpl",   {O::A},                      1, 1}},
    {0xF5, {"mov",   {O::Direct, O::A},           2, 1}},
    {0xF6, {"mov",   {O::AtRi, O::A},             1, 1}},
    {0xF8, {"mov",   {O::Rn, O::A},               1, 1}},
};
// clang-format on

// The opcodes a form row stands for: (count, spacing).
constexpr std::pair<int, int> Spread(const OpcodeInfo& info) {
    if (HasOperand(info, Operand::Rn)) return {8, 1};
    if (HasOperand(info, Operand::AtRi)) return {2, 1};
    if (HasOperand(info, Operand::Addr11)) return {8, 0x20};
    return {1, 1};
}

constexpr int OperandBytesOf(const OpcodeInfo& info) {
    int bytes = 0;
    for (Operand o : info.operands) bytes += OperandBytes(o);
    return bytes;
}

struct Table {
    std::array<OpcodeInfo, 256> info{};
    std::array<int, 256> rowsClaiming{};  // how many form rows cover each opcode
};

constexpr Table Expand() {
    Table table;
    for (const FormRow& row : formRows) {
        const auto [count, spacing] = Spread(row.info);
        for (int k = 0; k < count; ++k) {
            const int opcode = row.first + k * spacing;
            table.info[opcode] = row.info;
            ++table.rowsClaiming[opcode];
        }
    }
    return table;
}

inline constexpr Table expanded = Expand();

constexpr bool EveryOpcodeOnce() {
    for (int claims : expanded.rowsClaiming)
        if (claims != 1) return false;
    return true;
}
static_assert(EveryOpcodeOnce(), "the form rows must cover each opcode exactly once");

constexpr bool LengthsMatchOperands() {
    for (const FormRow& row : formRows)
        if (row.info.length != 1 + OperandBytesOf(row.info)) return false;
    return true;
}
static_assert(LengthsMatchOperands(), "each form's length is its opcode plus its operand bytes");

}  // namespace opcode_info_detail

// Indexed by the opcode byte.
inline constexpr const std::array<OpcodeInfo, 256>& opcodeInfo = opcode_info_detail::expanded.info;

inline constexpr bool IsReservedOpcode(std::uint8_t opcode) { return opcodeInfo[opcode].mnemonic.empty(); }

// "Rn", "@Ri", "direct", "#data", "rel", "A", "@A+DPTR" ...; empty for None.
std::string_view OperandNotation(Operand operand);

// The instruction form in the published notation, "MOV A,Rn", "JBC bit,rel";
// "reserved" for 0xA5.
std::string InstructionNotation(std::uint8_t opcode);

// Where the instruction at `pc` of `code` (64 KiB) calls or jumps to, for the
// forms that can leave a function: LCALL and LJMP (addr16), ACALL and AJMP
// (addr11, in the 2 KiB page of the next instruction); nothing for others.
std::optional<std::uint16_t> FarBranchTarget(const std::uint8_t* code, std::uint16_t pc);

}  // namespace vardek
