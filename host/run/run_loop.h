// The real-time run loop: 20 ms slices of 19,404 steps, P1.2 sampled into
// 882 audio samples per slice, handed to a looping 1,764-sample buffer.
#pragma once

#include <cstdint>
#include <span>

#include "host/sound/audio_format.h"
#include "host/sound/audio_output.h"

namespace vardek {

// What a slice draws on once, after its steps and before its hand-off.
class RegisterView {
public:
    virtual ~RegisterView() = default;
    virtual void DrawRegisters() = 0;
};

// Starts another image between slices: the machine from reset with `image`
// in program memory, the sound going on and a held key still held.
void RestartMachine(std::span<const std::uint8_t> image);

void RunSlice(RegisterView& view);  // steps, samples, DrawRegisters, SubmitAudio
void SubmitAudio();                 // waits for the hand-off window, hands over

// RunSlice in two, for a slice stepped some other way (through the
// debugger): the half to render into, then the slice's samples handed to
// the pin's watchers, the drawing and the hand-off.
std::span<std::uint8_t, samplesPerSlice> BeginSlice();
void FinishSlice(RegisterView& view, std::span<const std::uint8_t, samplesPerSlice> samples);

// True when no sound device could be opened, or it went away: slices are
// paced by the monotonic clock alone and nothing is heard.
bool AudioIsSilent();

// Hand-off windows the live output missed since it started (each costs one
// 40 ms cycle).
std::uint64_t MissedHandOffs();

}  // namespace vardek
