// The live run loop against the real clock: silent without a sound card, and
// a minute of real time with no hand-off window missed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/host/host_fixture.h"
#include "host/run/machine_run.h"
#include "host/run/run_loop.h"
#include "host/sound/live_audio.h"
#include "host/sound/sdl_audio_sink.h"

namespace vardek {

namespace {

class NoDrawing final : public RegisterView {
public:
    void DrawRegisters() override {}
};

// Runs `slices` slices of the firmware and returns the seconds they took.
double RunSlicesInRealTime(int slices) {
    MachineRun run;
    run.Start(toneWhilePressedFirmware);
    NoDrawing view;
    const auto start = std::chrono::steady_clock::now();
    for (int slice = 0; slice < slices; ++slice) RunSlice(view, run);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(RealTimeTest, WithoutASoundDeviceRunsSilentInRealTime) {
    setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
    SteadyClock clock;
    LiveAudio live(clock, OpenSdlAudioSink());
    ASSERT_TRUE(AudioIsSilent());
    // 50 slices are 25 loops; the last hand-off waits for position 882 of the 25th.
    const double seconds = RunSlicesInRealTime(50);
    EXPECT_NEAR(seconds, 24 * 0.04 + 882.0 / 44100, 0.03);
    EXPECT_EQ(MissedHandOffs(), 0u);
}

// SDL's dummy driver takes samples at the card's pace without a card. Each
// hand-off window is 17.8 ms or more wide, so a busy machine's late
// wake-ups do not make the loop miss one.
TEST(RealTimeTest, AMinuteOfRealTimeMissesNoHandOffWindow) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SteadyClock clock;
    LiveAudio live(clock, OpenSdlAudioSink());
    ASSERT_FALSE(AudioIsSilent());
    const double seconds = RunSlicesInRealTime(3000);
    EXPECT_NEAR(seconds, 60.0, 60.0 * 0.006 + 0.1);
    EXPECT_EQ(MissedHandOffs(), 0u);
}

}  // namespace

}  // namespace vardek
