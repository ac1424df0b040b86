#include "host/text/hex_text.h"

#include <algorithm>
#include <charconv>

namespace vardek {

namespace {

std::string AsciiColumn(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::uint8_t byte : bytes) text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
    return text;
}

}  // namespace

std::string HexDigitsOnly(std::uint64_t value, int digits, HexCase letters) {
    const char* digitChars = letters == HexCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
    int needed = 1;
    while (needed < 16 && value >> (4 * needed) != 0) ++needed;
    std::string text(static_cast<std::size_t>(std::max(digits, needed)), '0');
    for (auto at = text.rbegin(); value != 0; ++at, value >>= 4) *at = digitChars[value & 0xF];
    return text;
}

std::string HexText(std::uint64_t value, int digits, HexCase letters) {
    return "0x" + HexDigitsOnly(value, digits, letters);
}

std::vector<std::string> HexDumpRows(std::uint64_t address, int addressDigits, std::span<const std::uint8_t> bytes) {
    std::vector<std::string> rows;
    for (std::size_t offset = 0; offset < bytes.size(); offset += bytesPerDumpRow) {
        const auto row = bytes.subspan(offset, std::min(bytesPerDumpRow, bytes.size() - offset));
        std::string line = HexDigitsOnly(address + offset, addressDigits) + ":";
        for (std::uint8_t byte : row) line.append(" ").append(HexDigitsOnly(byte, 2));
        line += std::string(3 * (bytesPerDumpRow - row.size()), ' ') + "  " + AsciiColumn(row);
        rows.push_back(std::move(line));
    }
    return rows;
}

std::optional<std::uint64_t> ParseHexDigits(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace vardek
