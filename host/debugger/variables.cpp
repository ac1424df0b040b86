#include "variables.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "hex_text.h"
#include "machine_state.h"

namespace {

using debug_info::Symbol;
using debug_info::TypeLink;
using Kind = TypeLink::Kind;

// Shown in full up to this many bytes, then cut short.
constexpr unsigned shownBytes = 16;

std::uint8_t ByteIn(char space, std::uint32_t address) {
    switch (space) {
    case 'A':  // external stack and external RAM
    case 'F':
        return machine.xram[address & 0xFFFF];
    case 'C':
    case 'D':
        return machine.code[address & 0xFFFF];
    default:  // internal RAM, its stack, SFRs
        return machine.iram[address & 0xFF];
    }
}

// Bit addresses 0x00-0x7F are in RAM bytes 0x20-0x2F, 0x80-0xFF in the SFR
// bytes at multiples of 8.
bool BitValue(std::uint8_t bitAddress) {
    const std::uint8_t byte = bitAddress < 0x80 ? 0x20 + (bitAddress >> 3) : bitAddress & 0xF8;
    return (machine.iram[byte] >> (bitAddress & 7)) & 1;
}

bool IsInteger(const debug_info::TypeChain& type) {
    if (type.links.size() != 1) return false;
    const Kind kind = type.links.front().kind;
    return kind == Kind::Char || kind == Kind::Short || kind == Kind::Int || kind == Kind::Long;
}

bool IsPointer(const debug_info::TypeChain& type) {
    if (type.links.empty()) return false;
    switch (type.links.front().kind) {
    case Kind::GenericPointer:
    case Kind::CodePointer:
    case Kind::XdataPointer:
    case Kind::DataPointer:
    case Kind::PagedPointer:
    case Kind::IdataPointer:
        return true;
    default:
        return false;
    }
}

// SDCC stores multi-byte values low byte first.
std::uint32_t LittleEndian(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = std::min<std::size_t>(bytes.size(), 4); i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

std::string IntegerText(const std::vector<std::uint8_t>& bytes, bool isSigned) {
    const std::uint32_t value = LittleEndian(bytes);
    if (!isSigned) return std::to_string(value);
    const unsigned bits = 8 * static_cast<unsigned>(bytes.size());
    const bool negative = (value >> (bits - 1)) & 1;
    return std::to_string(static_cast<std::int64_t>(value) - (negative ? std::int64_t{1} << bits : 0));
}

std::string BytesText(const std::vector<std::uint8_t>& bytes, unsigned size) {
    std::string text;
    for (std::uint8_t byte : bytes) text.append(text.empty() ? "" : " ").append(HexDigitsOnly(byte, 2));
    if (size > bytes.size()) text += " ...";
    return text;
}

std::string ValueText(const Symbol& symbol) {
    if (!symbol.address) return "?";
    const debug_info::TypeChain& type = symbol.type;
    if (symbol.space == 'H' || symbol.space == 'J')
        return BitValue(static_cast<std::uint8_t>(*symbol.address)) ? "1" : "0";
    std::vector<std::uint8_t> bytes(std::min(type.size, shownBytes));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = ByteIn(symbol.space, *symbol.address + static_cast<std::uint32_t>(i));
    if (bytes.empty()) return "";
    if (IsInteger(type) && bytes.size() <= 4) return IntegerText(bytes, type.isSigned);
    if (IsPointer(type) && bytes.size() <= 4) return HexText(LittleEndian(bytes), 2 * static_cast<int>(bytes.size()));
    if (type.links.size() == 1 && type.links.front().kind == Kind::Float && bytes.size() == 4) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(std::bit_cast<float>(LittleEndian(bytes))));
        return text;
    }
    return BytesText(bytes, type.size);
}

}  // namespace

VariableView ViewOf(const Symbol& symbol) {
    return {symbol.key.name, std::string(debug_info::SpaceName(symbol.space)), symbol.address, symbol.type.size,
            ValueText(symbol)};
}

std::vector<VariableView> GlobalVariables(const debug_info::DebugInfo& info) {
    std::vector<VariableView> views;
    for (const Symbol* symbol : info.Globals()) views.push_back(ViewOf(*symbol));
    return views;
}
