// Writing 8-bit unsigned mono 44,100 Hz PCM as a WAV file with the
// standard 44-byte RIFF header.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "host/files/replacing_file.h"

namespace vardek {

class WavWriter {
public:
    // Starts a new file with the header for exactly `sampleCount` samples,
    // which must then all be appended. The count must be even: an odd data
    // chunk would need a pad byte, and whole slices never give one. The file
    // replaces `path` only when Commit succeeds (see ReplacingFile, which
    // also gives the errors: OutputFileError).
    WavWriter(const std::filesystem::path& path, std::uint32_t sampleCount);
    void Append(std::span<const std::uint8_t> samples) { file_.Write(samples); }
    // The whole file on the disk, the target not yet replaced.
    void Complete() { file_.Complete(); }
    void Commit() { file_.Commit(); }

    static constexpr char kind[] = "WAV file";  // as messages name it

private:
    ReplacingFile file_;
};

inline constexpr std::uint32_t wavHeaderBytes = 44;

}  // namespace vardek
