#include "wav_file.h"

#include <array>

#include "audio_format.h"

namespace {

void PutLittleEndian(std::uint8_t*& at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i, value >>= 8) *at++ = static_cast<std::uint8_t>(value & 0xFF);
}

void PutTag(std::uint8_t*& at, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) *at++ = static_cast<std::uint8_t>(tag[i]);
}

std::array<std::uint8_t, wavHeaderBytes> WavHeader(std::uint32_t sampleCount) {
    std::array<std::uint8_t, wavHeaderBytes> header{};
    std::uint8_t* at = header.data();
    PutTag(at, "RIFF");
    PutLittleEndian(at, wavHeaderBytes - 8 + sampleCount + (sampleCount & 1), 4);  // chunks are padded to even
    PutTag(at, "WAVE");
    PutTag(at, "fmt ");
    PutLittleEndian(at, 16, 4);              // format chunk size
    PutLittleEndian(at, 1, 2);               // PCM
    PutLittleEndian(at, 1, 2);               // mono
    PutLittleEndian(at, loopSampleRate, 4);  // samples per second
    PutLittleEndian(at, loopSampleRate, 4);  // bytes per second
    PutLittleEndian(at, 1, 2);               // block alignment
    PutLittleEndian(at, 8, 2);               // bits per sample
    PutTag(at, "data");
    PutLittleEndian(at, sampleCount, 4);
    return header;
}

}  // namespace

WavWriter::WavWriter(const std::filesystem::path& path, std::uint32_t sampleCount)
    : file_(path, std::ios::binary | std::ios::trunc), sampleCount_(sampleCount) {
    const auto header = WavHeader(sampleCount);
    file_.write(reinterpret_cast<const char*>(header.data()), header.size());
}

void WavWriter::Append(std::span<const std::uint8_t> samples) {
    file_.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
}

bool WavWriter::Finish() {
    if (sampleCount_ & 1) file_.put(0);
    file_.flush();
    const bool written = file_.good();
    file_.close();
    return written && !file_.fail();
}
