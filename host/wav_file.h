// Writing 8-bit unsigned mono 44,100 Hz PCM as a WAV file with the
// standard 44-byte RIFF header.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

class WavWriter {
public:
    // Creates (or truncates) the file and writes the header for exactly
    // `sampleCount` samples, which must then all be appended. The size of
    // the file is then wavHeaderBytes + sampleCount, rounded up to even.
    WavWriter(const std::filesystem::path& path, std::uint32_t sampleCount);
    void Append(std::span<const std::uint8_t> samples);
    // Flushes and closes; false if any write failed.
    bool Finish();
    bool IsOpen() const { return file_.is_open(); }

private:
    std::ofstream file_;
    std::uint32_t sampleCount_;
};

inline constexpr std::uint32_t wavHeaderBytes = 44;
