#include "host/render/wav_file.h"

#include <array>
#include <stdexcept>

#include "host/sound/audio_format.h"

namespace vardek {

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
    PutLittleEndian(at, wavHeaderBytes - 8 + sampleCount, 4);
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

// An odd data chunk would need a pad byte after it; whole 882-sample slices
// never make one, so none is written.
std::uint32_t EvenSampleCount(std::uint32_t sampleCount) {
    if (sampleCount % 2 != 0) throw std::invalid_argument("WavWriter takes an even number of samples only.");
    return sampleCount;
}

}  // namespace

WavWriter::WavWriter(const std::filesystem::path& path, std::uint32_t sampleCount) : file_(path, kind) {
    const auto header = WavHeader(EvenSampleCount(sampleCount));
    file_.Write(header);
}

}  // namespace vardek
