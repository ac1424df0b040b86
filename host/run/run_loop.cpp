#include "host/run/run_loop.h"

#include <memory>

#include "host/sound/live_audio.h"
#include "host/run/register_display.h"
#include "host/run/slice_feed.h"
#include "host/run/slice_stepper.h"

namespace vardek {

void RunSlice(RegisterView& view) {
    const std::span<std::uint8_t, samplesPerSlice> samples = BeginSlice();
    StepSlice(samples);
    FinishSlice(view, samples);
}

std::span<std::uint8_t, samplesPerSlice> BeginSlice() {
    audio.firstHalf = !audio.firstHalf;
    if (audio.live) audio.live->SliceStarting();
    const int offset = audio.firstHalf ? 0 : audio.samplesPerHalf;
    return std::span<std::uint8_t, samplesPerSlice>(audio.renderBuffer + offset, samplesPerSlice);
}

void FinishSlice(RegisterView& view, std::span<const std::uint8_t, samplesPerSlice> samples) {
    liveSlices.Publish(samples);
    view.DrawRegisters();
    bellButton.SliceRan();
    SubmitAudio();
}

// Both halves every time: the other one still holds what the device has.
void SubmitAudio() {
    if (!audio.live) return;
    audio.live->HandOff(audio.firstHalf, std::span<const std::uint8_t, loopSamples>(audio.renderBuffer, loopSamples));
}

void RestartMachine(std::span<const std::uint8_t> image) {
    StartMachine(image, RunningSetup());
    bellButton.MachineReset();
}

bool AudioIsSilent() { return !audio.device || audio.device->IsSilent(); }

std::uint64_t MissedHandOffs() { return audio.live ? audio.live->glitches().total() : 0; }

}  // namespace vardek
