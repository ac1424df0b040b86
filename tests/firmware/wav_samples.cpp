#include "tests/firmware/wav_samples.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vardek {

std::vector<std::uint8_t> ReadWavSamples(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Walk the RIFF chunks to "data".
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = 0;
        for (int i = 3; i >= 0; --i)
            size = size << 8 | static_cast<std::uint8_t>(bytes[at + 4 + static_cast<std::size_t>(i)]);
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            const std::size_t end = std::min(bytes.size(), at + 8 + size);
            return {bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    bytes.begin() + static_cast<std::ptrdiff_t>(end)};
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

}  // namespace vardek
