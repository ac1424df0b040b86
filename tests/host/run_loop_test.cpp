// RunSlice: which half a slice renders, when a pin change is heard, the two
// sample levels, and the register display once per slice.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

#include "tests/host/host_fixture.h"
#include "core/machine.h"
#include "host/run/machine_run.h"
#include "host/run/run_loop.h"

namespace vardek {

namespace {

constexpr std::uint8_t high = speakerHighSample;
constexpr std::uint8_t low = speakerLowSample;

// Counts its calls and notes where the machine stood at each.
class RecordingView final : public RegisterView {
public:
    void DrawRegisters() override { pcAtDraw.push_back(machine.pc); }
    std::vector<std::uint16_t> pcAtDraw;
};

// Slices render into a buffer of the test's own; no sound device.
class RunSliceTest : public ::testing::Test {
protected:
    void SetUp() override {
        renderBuffer.fill(0x55);
        audio.renderBuffer = renderBuffer.data();
        audio.device = nullptr;
        audio.live = nullptr;
        audio.firstHalf = true;
    }
    std::span<const std::uint8_t> Half(int half) const {
        return std::span<const std::uint8_t>(renderBuffer).subspan(static_cast<std::size_t>(half) * 882, 882);
    }
    std::array<std::uint8_t, 20000> renderBuffer{};
    RecordingView view;
    MachineRun run;
};

// Straight-line code that is exactly one instruction per step: NOP unless the
// pin is driven at that step.
std::vector<std::uint8_t> PinProgram(const std::map<int, bool>& pinAtStep) {
    std::vector<std::uint8_t> code;
    for (int step = 0; step < stepsPerSlice; ++step) {
        const auto change = pinAtStep.find(step);
        if (change == pinAtStep.end()) {
            code.push_back(asm51::NOP);
            continue;
        }
        const auto instruction = change->second ? asm51::SetbBit(asm51::P1_2) : asm51::ClrBit(asm51::P1_2);
        code.insert(code.end(), instruction.begin(), instruction.end());
    }
    return code;
}

bool AllAre(std::span<const std::uint8_t> samples, std::uint8_t value) {
    return std::all_of(samples.begin(), samples.end(), [value](std::uint8_t s) { return s == value; });
}

TEST_F(RunSliceTest, HalvesAlternateStartingWithTheSecond) {
    run.Start(PinProgram({{0, false}}));  // speaker low from the first step on
    RunSlice(view, run);
    EXPECT_FALSE(audio.firstHalf);
    EXPECT_TRUE(AllAre(Half(1), low));
    EXPECT_TRUE(AllAre(Half(0), 0x55)) << "the first slice must leave the first half alone";

    machine.iram[sfr::P1] |= p1::Speaker;  // the rest of the program is NOPs: the pin stays high
    RunSlice(view, run);
    EXPECT_TRUE(audio.firstHalf);
    EXPECT_TRUE(AllAre(Half(0), high));
    EXPECT_TRUE(AllAre(Half(1), low));

    RunSlice(view, run);
    EXPECT_FALSE(audio.firstHalf);
    EXPECT_TRUE(AllAre(Half(1), high));
    EXPECT_TRUE(std::all_of(renderBuffer.begin() + 1764, renderBuffer.end(), [](std::uint8_t b) { return b == 0x55; }));
}

TEST_F(RunSliceTest, DrawsTheRegistersOnceAfterTheSlicesSteps) {
    run.Start(std::vector<std::uint8_t>(3 * stepsPerSlice, asm51::NOP));
    RunSlice(view, run);
    RunSlice(view, run);
    EXPECT_EQ(view.pcAtDraw, (std::vector<std::uint16_t>{stepsPerSlice, 2 * stepsPerSlice}));
}

// A key pressed and released between two slices: the firmware sees the
// button pressed through the whole next slice, and released in the one after.
TEST_F(RunSliceTest, AKeyTappedBetweenSlicesIsSeenForTheWholeNextSlice) {
    run.Start(buttonToSpeakerFirmware);
    RunSlice(view, run);
    run.button().Press();
    run.button().Release();
    RunSlice(view, run);
    EXPECT_TRUE(AllAre(Half(0), low)) << "pressed through the slice";
    EXPECT_TRUE(machine.iram[sfr::P1] & p1::Button) << "released at its end";
    RunSlice(view, run);
    EXPECT_TRUE(AllAre(Half(1), high));
}

struct SampleCase {
    const char* name;
    std::map<int, bool> pinAtStep;
    std::map<int, std::uint8_t> lowSamples;  // sample index -> only these are low (110)
    int lowFrom = -1;                        // and every sample from here on, if set
};

void PrintTo(const SampleCase& c, std::ostream* os) {
    *os << c.name << ", pin level from step: " << ::testing::PrintToString(c.pinAtStep);
}

class SampleTimingTest : public RunSliceTest, public ::testing::WithParamInterface<SampleCase> {};

// Sample k holds the pin level after step 22k + 21.
TEST_P(SampleTimingTest, SampleKIsTheLevelAfterStep22kPlus21) {
    const SampleCase& c = GetParam();
    run.Start(PinProgram(c.pinAtStep));
    RunSlice(view, run);
    const auto samples = Half(1);
    for (int k = 0; k < 882; ++k) {
        const bool expectLow = c.lowSamples.count(k) || (c.lowFrom >= 0 && k >= c.lowFrom);
        ASSERT_EQ(samples[static_cast<std::size_t>(k)], expectLow ? low : high) << "sample " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    PinChanges, SampleTimingTest,
    ::testing::Values(SampleCase{"NoChange", {}, {}}, SampleCase{"LowForTheWholeSlice", {{0, false}}, {}, 0},
                      SampleCase{"ChangeAtTheLastStepOfASampleIsHeard", {{22 * 3 + 21, false}}, {}, 3},
                      SampleCase{"ChangeAtTheFirstStepOfASampleIsHeard", {{22 * 3, false}}, {}, 3},
                      SampleCase{
                          "GlitchUndoneByTheLastStepIsNotHeard", {{22 * 3 + 20, false}, {22 * 3 + 21, true}}, {}},
                      SampleCase{"PulseAcrossOneBoundary", {{22 * 5 + 10, false}, {22 * 6 + 21, true}}, {{5, low}}},
                      SampleCase{"LastSampleOfTheSlice", {{stepsPerSlice - 1, false}}, {}, 881}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace

}  // namespace vardek
