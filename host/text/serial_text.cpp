#include "host/text/serial_text.h"

#include "host/text/count_text.h"
#include "host/text/hex_text.h"

namespace vardek {

namespace {

void AppendShown(std::string& line, std::uint8_t byte) {
    if (byte >= 0x20 && byte < 0x7F) {
        line += static_cast<char>(byte);
    } else {
        line += "\\x" + HexDigitsOnly(byte, 2);
    }
}

std::optional<std::uint8_t> SimpleEscape(char letter) {
    switch (letter) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'v': return '\v';
    case '\\': return '\\';
    case '"': return '"';
    case '\'': return '\'';
    case '?': return '?';
    default: return std::nullopt;
    }
}

int DigitValue(char c, int base) {
    int value = 16;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < base ? value : -1;
}

// Up to `most` digits of `base` from `text` at `at`, which moves past them.
std::optional<std::uint8_t> EscapedNumber(std::string_view text, std::size_t& at, int base, int most) {
    unsigned value = 0;
    int digits = 0;
    for (int d; digits < most && at < text.size() && (d = DigitValue(text[at], base)) >= 0; ++digits, ++at)
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (digits == 0 || value > 0xFF) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

}  // namespace

std::vector<std::string> SerialTextLines(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const bool crlf = bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n';
        if (bytes[k] == '\n' || crlf) {
            lines.push_back(std::move(line));
            line.clear();
            open = false;
            k += crlf ? 1 : 0;
            continue;
        }
        AppendShown(line, bytes[k]);
        open = true;
    }
    if (open) lines.push_back(std::move(line));
    return lines;
}

std::string OffStandardWarning(unsigned nearestStandard) {
    return "more than 2 % off " + std::to_string(nearestStandard) + " baud; a terminal at a standard rate reads garbage";
}

std::string DroppedOutputText(std::uint64_t dropped) {
    return "earlier output dropped (" + CountText(dropped) + (dropped == 1 ? " byte)" : " bytes)");
}

std::string SerialText(std::span<const std::uint8_t> bytes) {
    const std::vector<std::string> lines = SerialTextLines(bytes);
    std::string text;
    for (std::size_t k = 0; k < lines.size(); ++k) text.append(k == 0 ? "" : "\n").append(lines[k]);
    if (!bytes.empty() && bytes.back() == '\n') text += '\n';
    return text;
}

std::optional<std::vector<std::uint8_t>> ParseCEscapes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] != '\\') {
            bytes.push_back(static_cast<std::uint8_t>(text[at++]));
            continue;
        }
        if (++at == text.size()) return std::nullopt;
        std::optional<std::uint8_t> byte;
        if (text[at] == 'x') {
            byte = EscapedNumber(text, ++at, 16, 2);
        } else if (DigitValue(text[at], 8) >= 0) {
            byte = EscapedNumber(text, at, 8, 3);
        } else {
            byte = SimpleEscape(text[at++]);
        }
        if (!byte) return std::nullopt;
        bytes.push_back(*byte);
    }
    return bytes;
}

}  // namespace vardek
