// Numbers as the converter's text files write them: lowercase hexadecimal
// without leading zeros.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace melotab {

inline std::string HexText(std::uint32_t value)
{
    char digits[8];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, 16);
    return std::string(digits, result.ptr);
}

}  // namespace melotab
