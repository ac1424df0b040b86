// The samples of an 8-bit mono WAV file as vardek --render writes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vardek {

// Empty when the file cannot be read.
std::vector<std::uint8_t> ReadWavSamples(const std::filesystem::path& file);

}  // namespace vardek
