// Base64 as the Debug Adapter Protocol carries memory: the standard
// alphabet, padded to whole groups of four characters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vardek::dap {

std::string Base64(std::span<const std::uint8_t> bytes);

// None for anything but padded standard base64, such as padding before
// the end or bits set past the last byte.
std::optional<std::vector<std::uint8_t>> FromBase64(std::string_view text);

}  // namespace vardek::dap
