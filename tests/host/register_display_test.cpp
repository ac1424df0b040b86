// The register rows (texts, bases, points) and the bell button on P1.7.
#include <gtest/gtest.h>

#include "machine_state.h"
#include "register_display.h"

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
    machine.iram[sfr::P1] = 0xFF;
    PressButton();
    EXPECT_EQ(RegisterRows()[3].value, "7f");
    PressButton();  // a held key repeats its key-down
    EXPECT_EQ(machine.iram[sfr::P1], 0x7F);
    ReleaseButton();
    EXPECT_EQ(RegisterRows()[3].value, "ff");

    machine.iram[sfr::P1] = 0x5B;  // the firmware's own bits stay as they are
    PressButton();
    EXPECT_EQ(machine.iram[sfr::P1], 0x5B);
    ReleaseButton();
    EXPECT_EQ(machine.iram[sfr::P1], 0xDB);
}

}  // namespace
