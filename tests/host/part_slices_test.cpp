// Slices on the AT89C2051: crystal / 600 machine cycles each, and every
// sample the speaker level at its own moment of machine time, so that the
// pitch of a tone is the part's at any crystal.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/render/headless_render.h"
#include "tests/host/host_fixture.h"
#include "core/machine.h"

namespace vardek {

namespace {

constexpr std::uint8_t low = speakerLowSample;

FirmwareImage Image(std::vector<std::uint8_t> bytes) { return FirmwareImage{std::move(bytes), ""}; }

std::vector<std::uint8_t> Render(const FirmwareImage& image, std::uint32_t crystalHz, double seconds) {
    RenderRequest request{seconds, {}, MachineSetup{MachineModel::At89c2051, crystalHz, BellPin::P1_7}};
    std::vector<std::uint8_t> samples;
    RenderSlices(image, request,
                 [&](SliceSamples slice) { samples.insert(samples.end(), slice.begin(), slice.end()); });
    return samples;
}

struct MomentCase {
    const char* name;
    std::uint32_t crystalHz;
    int clearAtCycle;  // CLR P1.2 starts at this machine cycle (after NOPs of one cycle)
    int firstLowSample;
};

class PartSampleMoments : public ::testing::TestWithParam<MomentCase> {};

// Sample n ends at (n + 1) / 44,100 s, (n + 1) x crystal / 529,200 machine
// cycles; an instruction that starts before that moment is heard in it.
TEST_P(PartSampleMoments, ASampleHearsTheInstructionsThatStartBeforeItsEnd) {
    const MomentCase& c = GetParam();
    std::vector<std::uint8_t> program(static_cast<std::size_t>(c.clearAtCycle), asm51::NOP);
    for (std::uint8_t b : asm51::ClrBit(asm51::P1_2)) program.push_back(b);
    for (std::uint8_t b : asm51::loopForever) program.push_back(b);
    const auto samples = Render(Image(program), c.crystalHz, 0.04);
    int firstLow = -1;
    for (std::size_t n = 0; n < samples.size() && firstLow < 0; ++n) {
        if (samples[n] == low) firstLow = static_cast<int>(n);
    }
    EXPECT_EQ(firstLow, c.firstLowSample);
}

INSTANTIATE_TEST_SUITE_P(
    Crystals, PartSampleMoments,
    ::testing::Values(MomentCase{"At12MHz", 12'000'000, 1000, 44},      // 45 x 22.68 = 1020.4 > 1000 > 44 x 22.68
                      MomentCase{"At11MHz", 11'059'200, 1000, 47},      // 48 x 20.90 = 1003.1 > 1000 > 47 x 20.90
                      MomentCase{"At24MHz", 24'000'000, 1000, 22},      // 23 x 45.35 = 1043.1 > 1000 > 22 x 45.35
                      MomentCase{"OnTheMoment", 12'000'000, 1996, 88},  // 88 x 22.68 = 1995.5, so 1996 is in 89
                      MomentCase{"JustBeforeTheMoment", 12'000'000, 1995, 87}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A square wave of exactly 1,000 machine cycles per half period: 500 Hz at
// 12 MHz, 460.8 Hz at 11.0592 MHz, 1 kHz at 24 MHz.
//   loop: CPL  P1.2           1
//         MOV  R7,#247        1
//         DJNZ R7,$         494
//         MOV  R7,#250        1
//         DJNZ R7,$         500
//         NOP                 1
//         SJMP loop           2
const std::vector<std::uint8_t> halfPeriodOf1000Cycles = {0xB2, 0x92, 0x7F, 247,  0xDF, 0xFE, 0x7F,
                                                          250,  0xDF, 0xFE, 0x00, 0x80, 0xF3};

TEST(PartSlices, ToneHasThePitchOfTheCrystal) {
    for (std::uint32_t crystal : {12'000'000u, 11'059'200u, 24'000'000u}) {
        SCOPED_TRACE(crystal);
        const auto samples = Render(Image(halfPeriodOf1000Cycles), crystal, 2.0);
        int edges = 0;
        for (std::size_t n = 1; n < samples.size(); ++n) edges += samples[n] != samples[n - 1];
        const double expectedEdges = 2.0 * crystal / 12.0 / 1000.0;
        EXPECT_NEAR(edges, expectedEdges, 2);
    }
}

TEST(PartSlices, ASliceIsTwentyMillisecondsOfMachineCycles) {
    for (std::uint32_t crystal : {12'000'000u, 11'059'200u, 24'000'000u, 1'000u}) {
        SCOPED_TRACE(crystal);
        Render(Image({asm51::NOP}), crystal, 1.0);  // NOPs all the way: one cycle each
        // Every instruction that starts before the second's last moment, crystal / 12 cycles.
        EXPECT_EQ(machine.cycles, (crystal + 11) / 12);
        EXPECT_EQ(machine.steps, (crystal + 11) / 12);
    }
}

}  // namespace

}  // namespace vardek
