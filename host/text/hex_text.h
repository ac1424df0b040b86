// Numbers in hexadecimal as vardek writes and reads them: "0x" and digits,
// leading zeros to a width ("0x0068", "0xff"); lower-case as the debugger
// shows them, upper-case as Intel HEX files are written ("0xBE").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vardek {

enum class HexCase { Lower, Upper };

// "0x" and at least `digits` hex digits, more where the value needs them.
std::string HexText(std::uint64_t value, int digits, HexCase letters = HexCase::Lower);

// Without the prefix: "0068", "ff".
std::string HexDigitsOnly(std::uint64_t value, int digits, HexCase letters = HexCase::Lower);

// 16 bytes a row, hex then ASCII, each row after its address in at least
// `addressDigits` digits: "0020: 00 01 ... 0f  ................". A short
// last row keeps its ASCII column where the others have it.
inline constexpr std::size_t bytesPerDumpRow = 16;
std::vector<std::string> HexDumpRows(std::uint64_t address, int addressDigits, std::span<const std::uint8_t> bytes);

// Bare hex digits of either case ("68", "Ff"); none when `text` is empty,
// holds anything else, or is too large for 64 bits.
std::optional<std::uint64_t> ParseHexDigits(std::string_view text);

}  // namespace vardek
