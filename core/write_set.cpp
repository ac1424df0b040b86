// The write set of each opcode is worked out once, at compile time, from
// the opcode table's operand forms: most instructions write their first
// operand, and the exceptions are a few mnemonics (the compare and test
// branches read it, XCH writes both sides, the stack instructions move SP).
#include "core/write_set.h"

#include <initializer_list>
#include <string_view>

#include "core/machine_state.h"
#include "core/opcode_info.h"

namespace vardek {

namespace {

using write_set_detail::Target;
using write_set_detail::Targets;

struct TargetList {
    Targets targets{};
    int count = 0;
    constexpr void Add(Target target) {
        if (target != Target::None) targets[count++] = target;
    }
};

constexpr bool IsOneOf(std::string_view mnemonic, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
        if (mnemonic == name) return true;
    return false;
}

// Where an operand in the destination place is written.
constexpr Target TargetOf(Operand operand, std::uint8_t opcode) {
    switch (operand) {
    case Operand::A:
        return Target::Acc;
    case Operand::C:
        return Target::Psw;
    case Operand::Rn:
        return Target::Register;
    case Operand::AtRi:
        return Target::Indirect;
    case Operand::Direct:
        return opcode == 0x85 ? Target::DirectAt2 : Target::DirectAt1;  // source byte first
    case Operand::Bit:
        return Target::BitAt1;
    default:
        return Target::None;  // the others are not iram, or not written
    }
}

constexpr void AddFirstOperand(TargetList& list, const OpcodeInfo& info, std::uint8_t opcode) {
    const Operand first = info.operands[0];
    if (first == Operand::Dptr) {
        list.Add(Target::Dpl);
        list.Add(Target::Dph);
    } else if (first == Operand::AB) {
        list.Add(Target::Acc);
        list.Add(Target::B);
    } else {
        list.Add(TargetOf(first, opcode));
    }
}

constexpr Targets TargetsOf(std::uint8_t opcode) {
    const OpcodeInfo& info = opcodeInfo[opcode];
    const std::string_view m = info.mnemonic;
    TargetList list;
    if (IsOneOf(m, {"acall", "lcall"})) {
        list.Add(Target::Sp);
        list.Add(Target::AboveStack1);
        list.Add(Target::AboveStack2);
    } else if (IsOneOf(m, {"ret", "reti"})) {
        list.Add(Target::Sp);
    } else if (m == "push") {
        list.Add(Target::Sp);
        list.Add(Target::AboveStack1);
    } else if (m == "jbc") {
        list.Add(Target::SetBitAt1);
    } else if (IsOneOf(m, {"xch", "xchd"})) {
        list.Add(Target::Acc);
        list.Add(TargetOf(info.operands[1], opcode));
    } else if (m == "movx" && info.operands[0] != Operand::A) {
        // writes external data memory only
    } else if (!IsOneOf(m, {"cjne", "jb", "jnb"})) {  // those read their first operand
        if (m == "pop") list.Add(Target::Sp);
        AddFirstOperand(list, info, opcode);
    }
    if (IsOneOf(m, {"add", "addc", "subb", "mul", "div", "da", "rlc", "rrc", "cjne"})) list.Add(Target::Psw);
    return list.targets;
}

constexpr std::array<Targets, 256> TargetTable() {
    std::array<Targets, 256> table{};
    for (int opcode = 0; opcode < 256; ++opcode) table[opcode] = TargetsOf(static_cast<std::uint8_t>(opcode));
    return table;
}

}  // namespace

namespace write_set_detail {
const std::array<Targets, 256> targetsOf = TargetTable();
}  // namespace write_set_detail

}  // namespace vardek
