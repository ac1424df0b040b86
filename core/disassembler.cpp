#include "core/disassembler.h"

#include <cctype>
#include <string_view>

#include "core/opcode_info.h"
#include "host/text/hex_text.h"

namespace vardek {

namespace {

using std::uint16_t;
using std::uint8_t;

// "#0x5a", "#0x1234".
std::string ImmediateText(unsigned value, int digits) {
    std::string text = "#";
    return text.append(HexText(value, digits));
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

struct Named {
    uint8_t address;
    std::string_view name;
};

// The SFR byte names sdas8051 knows without a definition (the 8051 and 8052
// sets).
constexpr Named sfrNames[] = {
    {0x80, "P0"},  {0x81, "SP"},  {0x82, "DPL"}, {0x83, "DPH"}, {0x87, "PCON"},  {0x88, "TCON"},   {0x89, "TMOD"},
    {0x8A, "TL0"}, {0x8B, "TL1"}, {0x8C, "TH0"}, {0x8D, "TH1"}, {0x90, "P1"},    {0x98, "SCON"},   {0x99, "SBUF"},
    {0xA0, "P2"},  {0xA8, "IE"},  {0xB0, "P3"},  {0xB8, "IP"},  {0xC8, "T2CON"}, {0xCA, "RCAP2L"}, {0xCB, "RCAP2H"},
    {0xCC, "TL2"}, {0xCD, "TH2"}, {0xD0, "PSW"}, {0xE0, "ACC"}, {0xF0, "B"},
};

// Bits that sdas8051 knows by a name of their own. The port pins have names
// too (RXD, INT0 ...) but read best as pins, P3.2, and are left out here.
constexpr Named bitNames[] = {
    {0x88, "IT0"},  {0x89, "IE0"},   {0x8A, "IT1"}, {0x8B, "IE1"}, {0x8C, "TR0"},   {0x8D, "TF0"},  {0x8E, "TR1"},
    {0x8F, "TF1"},  {0x98, "RI"},    {0x99, "TI"},  {0x9A, "RB8"}, {0x9B, "TB8"},   {0x9C, "REN"},  {0x9D, "SM2"},
    {0x9E, "SM1"},  {0x9F, "SM0"},   {0xA8, "EX0"}, {0xA9, "ET0"}, {0xAA, "EX1"},   {0xAB, "ET1"},  {0xAC, "ES"},
    {0xAD, "ET2"},  {0xAF, "EA"},    {0xB8, "PX0"}, {0xB9, "PT0"}, {0xBA, "PX1"},   {0xBB, "PT1"},  {0xBC, "PS"},
    {0xBD, "PT2"},  {0xC8, "CPRL2"}, {0xC9, "CT2"}, {0xCA, "TR2"}, {0xCB, "EXEN2"}, {0xCC, "TCLK"}, {0xCD, "RCLK"},
    {0xCE, "EXF2"}, {0xCF, "TF2"},   {0xD0, "P"},   {0xD2, "OV"},  {0xD3, "RS0"},   {0xD4, "RS1"},  {0xD5, "F0"},
    {0xD6, "AC"},   {0xD7, "CY"},
};

// Unused bits of IE and IP, for which sdas8051 has no BYTE.n symbol.
constexpr uint8_t bitsWithoutSymbol[] = {0xAE, 0xBE, 0xBF};

std::optional<std::string_view> Find(std::span<const Named> names, uint8_t address) {
    for (const Named& named : names)
        if (named.address == address) return named.name;
    return std::nullopt;
}

std::string DirectText(uint8_t address) {
    if (auto name = SfrName(address)) return std::string(*name);
    return HexText(address, 2);
}

// Bit addresses 0x80-0xFF are bit (address & 7) of the SFR byte at
// (address & 0xF8): TF0, else P1.2, else the number.
std::string BitText(uint8_t address) {
    if (address < 0x80) return HexText(address, 2);
    if (auto name = Find(bitNames, address)) return std::string(*name);
    for (uint8_t missing : bitsWithoutSymbol)
        if (missing == address) return HexText(address, 2);
    if (auto byteName = Find(sfrNames, static_cast<uint8_t>(address & 0xF8)))
        return std::string(*byteName) + "." + static_cast<char>('0' + (address & 7));
    return HexText(address, 2);
}

struct Fetched {
    uint16_t address;
    uint8_t opcode;
    const OpcodeInfo& info;
    std::array<uint8_t, 3> bytes;
    // Where the following instruction would start if program memory did not
    // wrap at 0xFFFF: the assembler's view of "next".
    int unwrappedNext() const { return address + info.length; }
};

// The taken target, and whether sdas8051 and sdld can encode it from this
// address. Their relative offsets are counted without wrapping at 0xFFFF,
// and they check an AJMP/ACALL target against the page of the opcode byte,
// while the machine uses the page of the following instruction.
struct CodeTarget {
    uint16_t address;
    bool encodable;
};

// Where operand k's first byte lies within the instruction. MOV
// direct,direct is the one form whose bytes come in the other order: source
// first.
std::size_t OperandPosition(const Fetched& in, std::size_t k) {
    if (in.opcode == 0x85) return 2 - k;
    std::size_t at = 1;
    for (std::size_t j = 0; j < k; ++j) at += OperandBytes(in.info.operands[j]);
    return at;
}

std::optional<CodeTarget> TargetOf(const Fetched& in) {
    const int next = in.unwrappedNext();
    for (std::size_t k = 0; k < in.info.operands.size() && in.info.operands[k] != Operand::None; ++k) {
        const std::size_t at = OperandPosition(in, k);
        const uint8_t value = in.bytes[at];
        switch (in.info.operands[k]) {
        case Operand::Rel: {
            const int target = next + static_cast<std::int8_t>(value);
            return CodeTarget{static_cast<uint16_t>(target), target >= 0 && target <= 0xFFFF};
        }
        case Operand::Addr11: {
            const auto target = static_cast<uint16_t>((next & 0xF800) | (in.opcode & 0xE0) << 3 | value);
            return CodeTarget{target, (next & ~0x7FF) == (in.address & ~0x7FF)};
        }
        case Operand::Addr16:
            return CodeTarget{static_cast<uint16_t>(value << 8 | in.bytes[at + 1]), true};
        default:
            break;
        }
    }
    return std::nullopt;
}

std::string CodeAddressText(uint16_t address, const SymbolLookup& symbols) {
    if (symbols)
        if (auto label = symbols(address)) return *label;
    return HexText(address, 4);
}

std::string OperandText(const Fetched& in, std::size_t k, std::optional<uint16_t> target, const SymbolLookup& symbols) {
    const std::size_t at = OperandPosition(in, k);
    const uint8_t value = in.bytes[at];
    switch (in.info.operands[k]) {
    case Operand::Rn:
        return std::string("r") + static_cast<char>('0' + (in.opcode & 7));
    case Operand::AtRi:
        return std::string("@r") + static_cast<char>('0' + (in.opcode & 1));
    case Operand::Direct:
        return DirectText(value);
    case Operand::Immediate:
        return ImmediateText(value, 2);
    case Operand::Immediate16:
        return ImmediateText(value << 8 | in.bytes[at + 1], 4);
    case Operand::Bit:
        return BitText(value);
    case Operand::NotBit:
        return BitText(value).insert(0, 1, '/');
    case Operand::Rel:
    case Operand::Addr11:
    case Operand::Addr16:
        return CodeAddressText(*target, symbols);
    default:  // the registers and forms written as they stand: a, ab, c, dptr, @a+dptr ...
        return LowerCase(OperandNotation(in.info.operands[k]));
    }
}

// "mov a,#0x12": the mnemonic, a space, the operands separated by commas.
std::string InstructionText(const Fetched& in, std::optional<uint16_t> target, const SymbolLookup& symbols) {
    std::string text(in.info.mnemonic);
    for (std::size_t k = 0; k < in.info.operands.size() && in.info.operands[k] != Operand::None; ++k)
        text.append(k ? "," : " ").append(OperandText(in, k, target, symbols));
    return text;
}

std::string BytesDirective(const Fetched& in) {
    std::string text = ".db ";
    for (int k = 0; k < in.info.length; ++k) text.append(k ? "," : "").append(HexText(in.bytes[k], 2));
    return text;
}

}  // namespace

DisassembledInstruction Disassemble(ProgramMemory code, std::uint16_t address, const SymbolLookup& symbols) {
    const uint8_t opcode = code[address];
    Fetched in{address, opcode, opcodeInfo[opcode], {opcode, 0, 0}};
    for (int k = 1; k < in.info.length; ++k) in.bytes[k] = code[static_cast<uint16_t>(address + k)];

    DisassembledInstruction out{address, in.info.length, in.bytes, {}, std::nullopt};
    if (IsReservedOpcode(opcode)) {
        out.text = BytesDirective(in);
        return out;
    }
    const std::optional<CodeTarget> target = TargetOf(in);
    if (target) out.target = target->address;

    const std::string instruction = InstructionText(in, out.target, symbols);
    out.text = target && !target->encodable ? BytesDirective(in).append(" ; ").append(instruction) : instruction;
    return out;
}

std::vector<DisassembledInstruction> DisassembleRange(ProgramMemory code, std::uint16_t address, std::size_t count,
                                                      const SymbolLookup& symbols) {
    std::vector<DisassembledInstruction> listing;
    listing.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        listing.push_back(Disassemble(code, address, symbols));
        address = static_cast<uint16_t>(address + listing.back().length);
    }
    return listing;
}

std::optional<std::string_view> SfrName(uint8_t address) {
    if (address < 0x80) return std::nullopt;
    return Find(sfrNames, address);
}

std::string ListingLine(const DisassembledInstruction& instruction) {
    std::string line = HexDigitsOnly(instruction.address, 4) + ":";
    for (int k = 0; k < 3; ++k) {
        if (k < instruction.length) {
            line.append(" ").append(HexDigitsOnly(instruction.bytes[k], 2));
        } else {
            line.append("   ");
        }
    }
    return line + "  " + instruction.text;
}

}  // namespace vardek
