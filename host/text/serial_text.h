// A serial line's bytes as text a person reads and types: what the
// firmware sent, line by line, and the C escapes of text typed for it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vardek {

// Printable ASCII as it is, every other byte as "\xNN". A line ends at
// "\n" or "\r\n", which are not shown; a last line without its end is a
// line too. No bytes, no lines.
std::vector<std::string> SerialTextLines(std::span<const std::uint8_t> bytes);

// What is said of a rate more than 2 % off the nearest standard one:
// "more than 2 % off 9600 baud; a terminal at a standard rate reads garbage".
std::string OffStandardWarning(unsigned nearestStandard);

// "earlier output dropped (1,024 bytes)": bytes that went before those
// shown and are kept no longer.
std::string DroppedOutputText(std::uint64_t dropped);

// The same lines as one text, each line end a "\n": bytes cut anywhere
// but inside a "\r\n" give, one after another, the text of them all.
std::string SerialText(std::span<const std::uint8_t> bytes);

// The bytes `text` stands for with its C escapes: \n \r \t \0 \a \b \f \v
// \\ \" \' \?, \xNN (one or two hex digits) and \NNN (one to three octal
// digits, at most \377). None when an escape is unknown or incomplete.
std::optional<std::vector<std::uint8_t>> ParseCEscapes(std::string_view text);

}  // namespace vardek
