#include "host/run/run_loop.h"

#include <memory>

#include "host/run/machine_run.h"
#include "host/sound/live_audio.h"

namespace vardek {

void RunSlice(RegisterView& view, MachineRun& run) {
    const std::span<std::uint8_t, samplesPerSlice> samples = BeginSlice();
    run.StepSlice(samples);
    FinishSlice(view, run, samples);
}

std::span<std::uint8_t, samplesPerSlice> BeginSlice() {
    audio.firstHalf = !audio.firstHalf;
    if (audio.live) audio.live->SliceStarting();
    const int offset = audio.firstHalf ? 0 : audio.samplesPerHalf;
    return std::span<std::uint8_t, samplesPerSlice>(audio.renderBuffer + offset, samplesPerSlice);
}

void FinishSlice(RegisterView& view, MachineRun& run, std::span<const std::uint8_t, samplesPerSlice> samples) {
    run.feed().Publish(samples);
    view.DrawRegisters();
    run.button().SliceRan();
    SubmitAudio();
}

// Both halves every time: the other one still holds what the device has.
void SubmitAudio() {
    if (!audio.live) return;
    audio.live->HandOff(audio.firstHalf, std::span<const std::uint8_t, loopSamples>(audio.renderBuffer, loopSamples));
}

bool AudioIsSilent() { return !audio.device || audio.device->IsSilent(); }

std::uint64_t MissedHandOffs() { return audio.live ? audio.live->glitches().total() : 0; }

}  // namespace vardek
