// Reading an input file whole, with a bound, and never waiting on a pipe or
// a device: only regular files are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "converter/file_messages.h"

namespace melotab {

// Reads `file` (its symlinks followed) into `bytes` when it is a regular file
// of at most `maxBytes` bytes, reading at most one byte past that bound. A
// refusal names the file; "too large" says it is too large for `kindOfFile`
// ("a MIDI file"). On failure `bytes` is left as it was.
FileError ReadInputFile(const std::filesystem::path& file, std::size_t maxBytes, std::string_view kindOfFile,
                        std::vector<std::uint8_t>& bytes);

}  // namespace melotab
