#include "core/opcode_info.h"

#include <cctype>

namespace vardek {

std::string_view OperandNotation(Operand operand) {
    switch (operand) {
    case Operand::None:
        return "";
    case Operand::A:
        return "A";
    case Operand::AB:
        return "AB";
    case Operand::C:
        return "C";
    case Operand::Dptr:
        return "DPTR";
    case Operand::AtDptr:
        return "@DPTR";
    case Operand::AtAPlusDptr:
        return "@A+DPTR";
    case Operand::AtAPlusPc:
        return "@A+PC";
    case Operand::Rn:
        return "Rn";
    case Operand::AtRi:
        return "@Ri";
    case Operand::Direct:
        return "direct";
    case Operand::Immediate:
        return "#data";
    case Operand::Immediate16:
        return "#data16";
    case Operand::Bit:
        return "bit";
    case Operand::NotBit:
        return "/bit";
    case Operand::Rel:
        return "rel";
    case Operand::Addr11:
        return "addr11";
    case Operand::Addr16:
        return "addr16";
    }
    return "";
}

std::string InstructionNotation(std::uint8_t opcode) {
    const OpcodeInfo& info = opcodeInfo[opcode];
    if (IsReservedOpcode(opcode)) return "reserved";
    std::string text;
    for (char c : info.mnemonic) text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const char* separator = " ";
    for (Operand operand : info.operands) {
        if (operand == Operand::None) break;
        text += separator;
        text += OperandNotation(operand);
        separator = ",";
    }
    return text;
}

std::optional<std::uint16_t> FarBranchTarget(const std::uint8_t* code, std::uint16_t pc) {
    constexpr std::uint8_t lcall = 0x12;
    constexpr std::uint8_t ljmp = 0x02;
    const std::uint8_t opcode = code[pc];
    if (opcode == lcall || opcode == ljmp)
        return static_cast<std::uint16_t>(code[(pc + 1) & 0xFFFF] << 8 | code[(pc + 2) & 0xFFFF]);
    if ((opcode & 0x0F) == 0x01) {  // ACALL (xxx10001) and AJMP (xxx00001)
        const unsigned page = (pc + 2) & 0xF800;
        return static_cast<std::uint16_t>(page | (opcode >> 5) << 8 | code[(pc + 1) & 0xFFFF]);
    }
    return std::nullopt;
}

}  // namespace vardek
