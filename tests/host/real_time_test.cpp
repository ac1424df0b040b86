// The live run loop against the real clock: silent without a sound card, and
// a minute of real time with no hand-off window missed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "host_fixture.h"
#include "run_loop.h"
#include "slice_stepper.h"

namespace {

class NoDrawing final : public RegisterView {
public:
    void DrawRegisters() override {}
};

// Runs `slices` slices of the firmware and returns the seconds they took.
double RunSlicesInRealTime(int slices) {
    StartMachine(toneWhilePressedFirmware);
    NoDrawing view;
    const auto start = std::chrono::steady_clock::now();
    for (int slice = 0; slice < slices; ++slice) RunSlice(view);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each test runs in a process of its own (InitAudio happens once per program).
TEST(RealTimeTest, WithoutASoundDeviceRunsSilentInRealTime) {
    setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
    InitAudio();
    ASSERT_TRUE(AudioIsSilent());
    // 50 slices are 25 loops; the last hand-off waits for position 1,664 of the 25th.
    const double seconds = RunSlicesInRealTime(50);
    EXPECT_NEAR(seconds, 24 * 0.04 + 1664.0 / 44100, 0.03);
    EXPECT_EQ(MissedHandOffs(), 0u);
}

// SDL's dummy driver takes samples at the card's pace without a card. On a
// shared or virtual machine a sleep now and then returns several ms late, so
// the minute gets up to three tries; a run loop that cannot keep up misses in
// every one of them.
TEST(RealTimeTest, AMinuteOfRealTimeMissesNoHandOffWindow) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    InitAudio();
    ASSERT_FALSE(AudioIsSilent());
    std::string missesPerTry;
    std::uint64_t missed = 1;
    for (int attempt = 0; attempt < 3 && missed != 0; ++attempt) {
        const std::uint64_t before = MissedHandOffs();
        const double seconds = RunSlicesInRealTime(3000);
        EXPECT_NEAR(seconds, 60.0, 60.0 * 0.006 + 0.1);
        missed = MissedHandOffs() - before;
        missesPerTry += std::to_string(missed) + " ";
    }
    EXPECT_EQ(missed, 0u) << "windows missed in each minute tried: " << missesPerTry;
}

}  // namespace
