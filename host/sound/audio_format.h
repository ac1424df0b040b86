// The sound the emulator makes: unsigned 8-bit mono at 44,100 Hz, played
// from a loop of two halves of 20 ms each. Every other audio size follows
// from these.
#pragma once

#include <cstdint>

namespace vardek {

inline constexpr int loopSampleRate = 44100;
// 882: the samples of one 20 ms slice, which fill one half of the loop.
inline constexpr int samplesPerSlice = loopSampleRate / 50;
inline constexpr int loopSamples = 2 * samplesPerSlice;  // 1,764, 40 ms

// The speaker pin as a sample: P1.2 = 1 and 0.
inline constexpr std::uint8_t speakerHighSample = 128;
inline constexpr std::uint8_t speakerLowSample = 110;

}  // namespace vardek
