#include "host/dap/base64.h"

#include <algorithm>

namespace vardek::dap {

namespace {

constexpr std::string_view base64Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string Base64(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (n > 1) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (n > 2) group |= bytes[i + 2];
        for (std::size_t k = 0; k < 4; ++k) text += k <= n ? base64Digits[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> FromBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const std::string_view group = text.substr(at, 4);
        const std::size_t padding = at + 4 < text.size() ? 0 : group.ends_with("==") ? 2 : group.ends_with('=') ? 1 : 0;
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < 4 - padding; ++k) {
            const std::size_t digit = base64Digits.find(group[k]);
            if (digit == std::string_view::npos) return std::nullopt;
            value |= static_cast<std::uint32_t>(digit) << (18 - 6 * k);
        }
        if ((value & ((std::uint32_t{1} << (8 * padding)) - 1)) != 0) return std::nullopt;
        for (std::size_t k = 0; k < 3 - padding; ++k) bytes.push_back(static_cast<std::uint8_t>(value >> (16 - 8 * k)));
    }
    return bytes;
}

}  // namespace vardek::dap
