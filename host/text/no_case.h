// Names the firmware's registers and SFRs go by, compared as a user types
// them: "sp", "Sp" and "SP" are one register.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace vardek {

inline bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace vardek
