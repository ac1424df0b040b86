// The sound the emulator makes: unsigned 8-bit mono at 44,100 Hz, played
// from a loop of two halves of 20 ms each. Every other audio size follows
// from these.
#pragma once

inline constexpr int loopSampleRate = 44100;
inline constexpr int halfSamples = loopSampleRate / 50;  // 882, one slice
inline constexpr int loopSamples = 2 * halfSamples;      // 1,764, 40 ms
