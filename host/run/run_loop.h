// The real-time run loop: 20 ms slices of 19,404 steps, P1.2 sampled into
// 882 audio samples per slice, handed to a looping 1,764-sample buffer.
#pragma once

#include <cstdint>
#include <span>

#include "host/sound/audio_format.h"
#include "host/sound/audio_output.h"

namespace vardek {

class MachineRun;

// What a slice draws on once, after its steps and before its hand-off.
class RegisterView {
public:
    virtual ~RegisterView() = default;
    virtual void DrawRegisters() = 0;
};

// One slice of `run`'s machine: steps, samples, DrawRegisters, SubmitAudio.
void RunSlice(RegisterView& view, MachineRun& run);
void SubmitAudio();  // waits for the hand-off window, hands over

// RunSlice in two, for a slice stepped some other way (through the
// debugger): the half to render into, then the slice's samples handed to
// the pin's watchers, the drawing, the bell button's turn and the hand-off.
std::span<std::uint8_t, samplesPerSlice> BeginSlice();
void FinishSlice(RegisterView& view, MachineRun& run, std::span<const std::uint8_t, samplesPerSlice> samples);

// True when no sound device could be opened, or it went away: slices are
// paced by the monotonic clock alone and nothing is heard.
bool AudioIsSilent();

// Hand-off windows the live output missed since it started (each costs one
// 40 ms cycle).
std::uint64_t MissedHandOffs();

}  // namespace vardek
