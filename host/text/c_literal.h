// Numbers as a user types them to the debugger: C integer literals,
// decimal (31), hexadecimal (0x1f) or octal (037), no sign.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vardek {

// None when `text` is not a literal; UINT64_MAX, outside every range the
// debugger checks, when it is one too large for 64 bits.
std::optional<std::uint64_t> ParseCLiteral(std::string_view text);

}  // namespace vardek
