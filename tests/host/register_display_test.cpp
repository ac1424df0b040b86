// The register rows (texts, bases, points) and the bell button on P1.7.
#include <gtest/gtest.h>

#include <array>

#include "core/machine_state.h"
#include "host/run/machine_run.h"
#include "host/run/register_display.h"

namespace vardek {

namespace {

TEST(RegisterDisplayTest, RowsShowTimerDecimalAndControlHexAtTheirPoints) {
    machine.iram[sfr::TL0] = 7;
    machine.iram[sfr::TH0] = 200;
    machine.iram[sfr::TCON] = 0x50;
    machine.iram[sfr::P1] = 0xFF;
    const auto rows = RegisterRows();
    struct Expected {
        const char* label;
        TextPoint labelAt;
        const char* value;
        TextPoint valueAt;
    };
    const Expected expected[] = {
        {"TL0  = ", {10, 10}, "7", {60, 10}},
        {"TH0  = ", {10, 30}, "200", {60, 30}},
        {"TCON = ", {10, 50}, "50", {60, 50}},
        {"P1    = ", {10, 80}, "ff", {60, 80}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].label, expected[i].label);
        EXPECT_EQ(rows[i].labelAt, expected[i].labelAt) << expected[i].label;
        EXPECT_EQ(rows[i].value, expected[i].value);
        EXPECT_EQ(rows[i].valueAt, expected[i].valueAt) << expected[i].label;
    }
}

TEST(RegisterDisplayTest, ValuesHaveNoLeadingZerosOrPadding) {
    machine.iram[sfr::TL0] = 0;
    machine.iram[sfr::TH0] = 255;
    machine.iram[sfr::TCON] = 0x0A;
    machine.iram[sfr::P1] = 0x00;
    const auto rows = RegisterRows();
    EXPECT_EQ(rows[0].value, "0");
    EXPECT_EQ(rows[1].value, "255");
    EXPECT_EQ(rows[2].value, "a");
    EXPECT_EQ(rows[3].value, "0");
}

TEST(RegisterDisplayTest, ButtonPullsOnlyP17LowAndReleaseSetsItAgain) {
    MachineRun run;
    machine.iram[sfr::P1] = 0xFF;
    run.PressButton();
    EXPECT_EQ(RegisterRows()[3].value, "7f");
    run.PressButton();  // a held key repeats its key-down
    EXPECT_EQ(machine.iram[sfr::P1], 0x7F);
    run.ReleaseButton();
    EXPECT_EQ(RegisterRows()[3].value, "ff");

    machine.iram[sfr::P1] = 0x5B;  // the firmware's own bits stay as they are
    run.PressButton();
    EXPECT_EQ(machine.iram[sfr::P1], 0x5B);
    run.ReleaseButton();
    EXPECT_EQ(machine.iram[sfr::P1], 0xDB);
}

struct TapCase {
    const char* name;
    const char* events;        // P press, R release, S a slice ran, L the keyboard lost
    const char* pressedAfter;  // P1.7 low after each event: 1, or 0
};

class BellButtonTest : public ::testing::TestWithParam<TapCase> {};

// A press is seen for at least one whole slice: a release that comes sooner
// waits for the end of the slice; one after it happens at once. Losing the
// keyboard lets go at once, seen by a slice or not.
TEST_P(BellButtonTest, APressLastsAtLeastOneWholeSlice) {
    const TapCase& c = GetParam();
    machine.iram[sfr::P1] = 0xFF;
    MachineRun run;
    BellButton& button = run.button();
    std::string pressedAfter;
    for (const char* event = c.events; *event; ++event) {
        if (*event == 'P') button.Press();
        if (*event == 'R') button.Release();
        if (*event == 'S') button.SliceRan();
        if (*event == 'L') button.KeyboardLost();
        pressedAfter += (machine.iram[sfr::P1] & 0x80) ? '0' : '1';
    }
    EXPECT_EQ(pressedAfter, c.pressedAfter);
    EXPECT_EQ(machine.iram[sfr::P1] & 0x7F, 0x7F) << "only P1.7 changes";
}

INSTANTIATE_TEST_SUITE_P(KeySequences, BellButtonTest,
                         ::testing::Values(TapCase{"TapWithinOneSliceLastsThroughTheNext", "PRSS", "1100"},
                                           TapCase{"ReleaseAfterAWholeSliceIsAtOnce", "PSRS", "1100"},
                                           TapCase{"HeldForSeveralSlices", "PSSSR", "11110"},
                                           TapCase{"PressedAgainBeforeTheSliceStaysHeld", "PRPSS", "11111"},
                                           TapCase{"TwoTapsBeforeOneSlice", "PRPRS", "11110"},
                                           TapCase{"SecondTapNeedsItsOwnSlice", "PRSPRS", "110110"},
                                           TapCase{"KeyboardLostBeforeAnySlice", "PLS", "100"},
                                           TapCase{"KeyboardLostWithAReleaseWaiting", "PRLS", "1100"},
                                           TapCase{"KeyboardLostWhileHeld", "PSLR", "1100"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Moved to P3.2 (INT0) the button leaves P1 alone; moving it back lets a
// held P3.2 go.
TEST(RegisterDisplayTest, ButtonMovedToP32PullsOnlyP32) {
    MachineRun run;
    run.Start({}, MachineSetup{MachineModel::At89c2051, defaultCrystalHz, BellPin::P3_2});
    run.PressButton();
    EXPECT_EQ(machine.iram[sfr::P3], 0xFB);
    EXPECT_EQ(machine.iram[sfr::P1], 0xFF);
    run.ChangeBellPin(BellPin::P1_7);
    EXPECT_EQ(machine.iram[sfr::P3], 0xFF);
    run.PressButton();
    EXPECT_EQ(machine.iram[sfr::P1], 0x7F);
    EXPECT_EQ(machine.iram[sfr::P3], 0xFF);
}

// On the part the button is the world outside pulling its pin low: the
// firmware setting its latch to 1 does not let the press go.
TEST(RegisterDisplayTest, PartFirmwareWritingItsLatchKeepsThePress) {
    MachineRun run;
    const std::uint8_t image[] = {0x75, 0x90, 0xFF, 0xD2, 0x97, 0x80, 0xFE};  // MOV P1,#FFh; SETB P1.7; SJMP $
    run.Start(image, MachineSetup{MachineModel::At89c2051, defaultCrystalHz, BellPin::P1_7});
    run.PressButton();
    std::array<std::uint8_t, samplesPerSlice> samples{};
    run.StepSlice(samples);
    EXPECT_EQ(machine.iram[sfr::P1], 0x7F);
    run.ReleaseButton();
    EXPECT_EQ(machine.iram[sfr::P1], 0xFF);
}

}  // namespace

}  // namespace vardek
