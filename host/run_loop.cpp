#include "run_loop.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "machine.h"
#include "timers.h"
#include "hand_off.h"
#include "sdl_audio_sink.h"
#include "slice_feed.h"
#include "slice_stepper.h"
#include "sound_device.h"

AudioOutput audio;

namespace {

constexpr std::size_t renderBufferBytes = 20000;
static_assert(samplesPerSlice * stepsPerSample == stepsPerSlice);
static_assert(2 * samplesPerSlice == loopSamples);

// The live sound output; torn down at exit so the feeding thread ends first.
struct LiveAudio {
    SteadyClock clock;
    std::unique_ptr<SoundDevice> device;
    std::array<std::uint8_t, renderBufferBytes> renderBuffer{};
};

LiveAudio& Live() {
    static LiveAudio live;
    return live;
}

std::uint64_t missedHandOffs = 0;
// Where the device was when the slice now being handed over began.
std::optional<std::uint64_t> sliceStartedAt;

std::uint8_t SpeakerSample() { return (machine.iram[sfr::P1] & p1::Speaker) ? speakerHighSample : speakerLowSample; }

}  // namespace

// Every step of a sample's 22 stores the level, and the last store stays:
// storing once, after the 22nd step, leaves the same sample and keeps the
// store off the per-step path.
void StepSlice(std::span<std::uint8_t, samplesPerSlice> samples) {
    for (std::uint8_t& sample : samples) {
        for (int step = 0; step < stepsPerSample; ++step) {
            ExecuteInstruction();
            TickTimers();
        }
        sample = SpeakerSample();
    }
}

void StartMachine(std::span<const std::uint8_t> image) {
    machine = MachineState{};
    InitMachine();
    LoadCodeBytes(image);
    machine.pc = 0;
    liveSlices.MarkRestart();
}

void InitAudio() {
    LiveAudio& live = Live();
    if (live.device) return;  // once per program
    audio.renderBuffer = live.renderBuffer.data();
    std::fill(live.renderBuffer.begin(), live.renderBuffer.end(), speakerHighSample);
    live.device = std::make_unique<SoundDevice>(live.clock, OpenSdlAudioSink());
    live.device->Write(std::span<const std::uint8_t, loopSamples>(audio.renderBuffer, loopSamples));
    audio.device = live.device.get();
}

void RunSlice(RegisterView& view) {
    audio.firstHalf = !audio.firstHalf;
    if (audio.device) sliceStartedAt = audio.device->PlayedSamples();
    const int offset = audio.firstHalf ? 0 : audio.samplesPerHalf;
    const std::span<std::uint8_t, samplesPerSlice> samples(audio.renderBuffer + offset, samplesPerSlice);
    StepSlice(samples);
    liveSlices.Publish(samples);
    view.DrawRegisters();
    SubmitAudio();
}

void SubmitAudio() {
    SoundDevice* device = audio.device;
    if (!device) return;
    const std::uint64_t handOff = WaitForHandOffWindow(*device, audio.firstHalf);
    if (sliceStartedAt) missedHandOffs += MissedWindows(audio.firstHalf, *sliceStartedAt, handOff);
    sliceStartedAt.reset();
    // Both halves every time: the other one still holds what the device has.
    device->Write(std::span<const std::uint8_t, loopSamples>(audio.renderBuffer, loopSamples));
}

bool AudioIsSilent() { return !audio.device || audio.device->IsSilent(); }

std::uint64_t MissedHandOffs() { return missedHandOffs; }
