// The live run loop against a clock: a minute of slices on a clock whose
// wake-ups all come late, with no hand-off window missed, and a short run
// on the wall clock, which paces the slices without a sound card.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>

#include "tests/host/host_fixture.h"
#include "host/run/machine_run.h"
#include "host/run/run_loop.h"
#include "host/sound/live_audio.h"
#include "host/sound/sdl_audio_sink.h"

namespace vardek {

namespace {

using namespace std::chrono_literals;

// Time moves only as the loop sleeps and works. Every wake-up comes late, by
// up to `maxLate` in a fixed pseudo-random pattern, as on a busy machine.
class LateWakingClock final : public Clock {
public:
    explicit LateWakingClock(ClockTime maxLate) : late_(0, maxLate.count()) {}
    ClockTime Now() override { return ClockTime(now_); }
    void SleepUntil(ClockTime when) override { now_ = std::max(now_, when.count() + late_(random_)); }
    void Spend(ClockTime work) { now_ += work.count(); }

private:
    ClockTime::rep now_ = 0;
    std::minstd_rand random_{18};
    std::uniform_int_distribution<ClockTime::rep> late_;
};

// Each slice's drawing costs the machine `work` of the clock's time.
class SlowDrawing final : public RegisterView {
public:
    SlowDrawing(LateWakingClock& clock, ClockTime work) : clock_(clock), work_(work) {}
    void DrawRegisters() override { clock_.Spend(work_); }

private:
    LateWakingClock& clock_;
    ClockTime work_;
};

class NoDrawing final : public RegisterView {
public:
    void DrawRegisters() override {}
};

// 3,000 slices are 1,500 loops; the last hand-off waits for position 882 of
// the 1,500th.
constexpr double minuteOfSlicesSeconds = 1499 * 0.04 + 882.0 / 44100;

// Each hand-off window is 17.8 ms or more wide, so wake-ups up to 15 ms late
// after 2 ms of drawing miss none of them, and the slices keep to the sound.
// The device plays silently: its position runs by the clock alone.
TEST(RealTimeTest, AMinuteOfLateWakeUpsMissesNoHandOffWindow) {
    LateWakingClock clock(15ms);
    LiveAudio live(clock, nullptr);
    MachineRun run;
    run.Start(toneWhilePressedFirmware);
    SlowDrawing view(clock, 2ms);
    for (int slice = 0; slice < 3000; ++slice) RunSlice(view, run);
    const double seconds = std::chrono::duration<double>(clock.Now()).count();
    EXPECT_GE(seconds, minuteOfSlicesSeconds - 1e-6);
    EXPECT_LE(seconds, minuteOfSlicesSeconds + 0.015);
    EXPECT_EQ(MissedHandOffs(), 0u);
}

// The one run against the wall clock: the slices wait for it, and for no
// more than a loaded machine's delays. 50 slices are 25 loops.
TEST(RealTimeTest, WithoutASoundDeviceTheWallClockPacesTheSlices) {
    setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
    const auto start = std::chrono::steady_clock::now();
    SteadyClock clock;
    LiveAudio live(clock, OpenSdlAudioSink());
    ASSERT_TRUE(AudioIsSilent());
    MachineRun run;
    run.Start(toneWhilePressedFirmware);
    NoDrawing view;
    for (int slice = 0; slice < 50; ++slice) RunSlice(view, run);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double sound = 24 * 0.04 + 882.0 / 44100;
    EXPECT_GE(seconds, sound);
    EXPECT_LT(seconds, sound + 1.0);
}

}  // namespace

}  // namespace vardek
