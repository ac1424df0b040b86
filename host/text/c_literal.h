// Numbers as a user types them to the debugger: C integer literals,
// decimal (31), hexadecimal (0x1f) or octal (037), no sign.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vardek {

// None when `text` is not a literal; UINT64_MAX, outside every range the
// debugger checks, when it is one too large for 64 bits.
inline std::optional<std::uint64_t> ParseCLiteral(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
        text.remove_prefix(1);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || end != text.data() + text.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) return UINT64_MAX;
    if (error != std::errc()) return std::nullopt;
    return value;
}

}  // namespace vardek
