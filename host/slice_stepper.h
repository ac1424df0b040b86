// One 20 ms slice of emulation: 19,404 steps, P1.2 sampled into 882 samples.
// The live run loop and the headless render share it.
#pragma once

#include <cstdint>
#include <span>

#include "audio_format.h"

inline constexpr int stepsPerSlice = 19404;
inline constexpr int stepsPerSample = 22;
static_assert(samplesPerSlice * stepsPerSample == stepsPerSlice);

inline constexpr std::uint8_t speakerHighSample = 128;
inline constexpr std::uint8_t speakerLowSample = 110;

// Each step is ExecuteInstruction then TickTimers; sample k holds the
// speaker level (128 for P1.2 = 1, 110 for 0) after step 22k + 21, the last
// of the 22 steps that write it.
void StepSlice(std::span<std::uint8_t, samplesPerSlice> samples);

// The machine as the program starts it: all zero, then reset, `image` in
// program memory from address 0 and pc = 0.
void StartMachine(std::span<const std::uint8_t> image);
