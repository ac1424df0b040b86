// Numbers as the debugger's front ends write them: "0x" and lower-case hex
// digits, leading zeros to a fixed width ("0x0068", "0xff"). A value too
// wide for the width keeps all of its digits ("0x110" at width 2).
#pragma once

#include <cstdint>
#include <string>

namespace vardek {

inline std::string HexText(std::uint32_t value, int digits) {
    static constexpr char digitChars[] = "0123456789abcdef";
    while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
    std::string text = "0x";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += digitChars[(value >> shift) & 0xF];
    return text;
}

// Without the prefix: "0068", "ff".
inline std::string HexDigitsOnly(std::uint32_t value, int digits) { return HexText(value, digits).substr(2); }

}  // namespace vardek
