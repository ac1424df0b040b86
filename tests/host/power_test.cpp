// The AT89C2051's supply current: the data sheet's figures at the crystal,
// the charge and average of a run, the end of a ring, and a battery's life.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/power/battery_life.h"
#include "host/power/power_meter.h"
#include "host/power/rest_watch.h"
#include "host/power/supply_current.h"

namespace vardek {

namespace {

constexpr double sliceSeconds = 0.02;

TEST(SupplyCurrentTest, DataSheetFiguresScaleWithTheCrystalButPowerDownDoesNot) {
    const SupplyCurrents at12 = PartSupplyCurrents(12'000'000);
    EXPECT_DOUBLE_EQ(at12.running, 5.5);
    EXPECT_DOUBLE_EQ(at12.idle, 1.0);
    EXPECT_DOUBLE_EQ(at12.powerDown, 0.020);
    const SupplyCurrents at6 = PartSupplyCurrents(6'000'000);
    EXPECT_DOUBLE_EQ(at6.running, 2.75);
    EXPECT_DOUBLE_EQ(at6.idle, 0.5);
    EXPECT_DOUBLE_EQ(at6.powerDown, 0.020);
    EXPECT_DOUBLE_EQ(PartSupplyCurrents(24'000'000).running, 11);
}

TEST(SupplyCurrentTest, OverridesStandAsGivenAtAnyCrystal) {
    const SupplyCurrents given = PartSupplyCurrents(6'000'000, {.activeMilliamps = {}, .idleMilliamps = 0.8, .powerDownMicroamps = 5});
    EXPECT_DOUBLE_EQ(given.running, 2.75) << "not given: the data sheet's, scaled";
    EXPECT_DOUBLE_EQ(given.idle, 0.8);
    EXPECT_DOUBLE_EQ(given.powerDown, 0.005);
}

TEST(SupplyCurrentTest, ChargeAndAverageOverTheStates) {
    const SupplyCurrents currents{.running = 5.5, .idle = 1, .powerDown = 0.02};
    const StateSeconds time{.running = 1, .idle = 2, .powerDown = 7};
    EXPECT_DOUBLE_EQ(ChargeMilliampSeconds(time, currents), 5.5 + 2 + 0.14);
    EXPECT_DOUBLE_EQ(AverageMilliamps(time, currents), 0.764);
    EXPECT_EQ(AverageMilliamps({}, currents), 0) << "no time, no average";
}

TEST(SupplyCurrentTest, SecondsFromMachineCyclesOfTwelvePeriods) {
    const StateSeconds time = SecondsInStates({.running = 1'000'000, .idle = 500'000, .powerDown = 0}, 12'000'000);
    EXPECT_DOUBLE_EQ(time.running, 1);
    EXPECT_DOUBLE_EQ(time.idle, 0.5);
    EXPECT_DOUBLE_EQ(SecondsInStates({.running = 921'600}, 11'059'200).running, 1);
}

TEST(SupplyCurrentTest, TextsInThreeSignificantDigits) {
    struct Case {
        double milliamps;
        const char* current;
        const char* charge;
    };
    for (const Case& c : std::vector<Case>{{5.5, "5.5 mA", "5.5 mAs"},
                                           {0.081, "81 \u00b5A", "0.081 mAs"},
                                           {0.02, "20 \u00b5A", "0.02 mAs"},
                                           {1.02345, "1.02 mA", "1.02 mAs"},
                                           {0.53, "530 \u00b5A", "0.53 mAs"},
                                           {1234.4, "1234 mA", "1234 mAs"},
                                           {0.0000123, "0.0123 \u00b5A", "0.0000123 mAs"},
                                           {0, "0 \u00b5A", "0 mAs"}}) {
        EXPECT_EQ(CurrentText(c.milliamps), c.current);
        EXPECT_EQ(ChargeText(c.milliamps), c.charge);
    }
}

TEST(SupplyCurrentTest, PowerReportNamesEachStateTheChargeAndTheAverage) {
    EXPECT_EQ(PowerReportText({.running = 0.5, .idle = 9.5, .powerDown = 0}, PartSupplyCurrents(12'000'000)),
              "running 0.500000 s, idle 9.500000 s, power-down 0.000000 s\n"
              "charge 12.2 mAs over 10.000000 s, average 1.23 mA\n");
}

TEST(SupplyCurrentTest, TheLongestStateNamesTheRest) {
    EXPECT_EQ(LongestState({.running = 0.1, .idle = 0.9}), PowerState::Idle);
    EXPECT_EQ(LongestState({.running = 0.001, .powerDown = 0.999}), PowerState::PowerDown);
    EXPECT_EQ(LongestState({.running = 1}), PowerState::Running);
    EXPECT_EQ(LongestState({}), PowerState::Running);
}

// A window that looks now and then charges each stretch at the crystal of
// its time, and starts afresh at a power-on.
TEST(SupplyCurrentTest, ChargeCounterFollowsCrystalChangesAndPowerOns) {
    ChargeCounter counter;
    EXPECT_EQ(counter.AverageMilliamps(), 0);
    counter.Count({.running = 1'000'000}, 12'000'000, PartSupplyCurrents(12'000'000));  // 1 s at 5.5 mA
    EXPECT_DOUBLE_EQ(counter.AverageMilliamps(), 5.5);
    counter.Count({.running = 1'500'000}, 6'000'000, PartSupplyCurrents(6'000'000));  // 1 s at 2.75 mA
    EXPECT_DOUBLE_EQ(counter.Seconds(), 2);
    EXPECT_DOUBLE_EQ(counter.AverageMilliamps(), (5.5 + 2.75) / 2);
    counter.Count({.powerDown = 500'000}, 6'000'000, PartSupplyCurrents(6'000'000));
    EXPECT_DOUBLE_EQ(counter.Seconds(), 1) << "a power-on since: counted afresh";
    EXPECT_DOUBLE_EQ(counter.AverageMilliamps(), 0.02);
}

BatteryUse Battery(double milliampHours, std::uint32_t rings) {
    return {.capacityMilliampHours = milliampHours, .ringsPerDay = rings};
}

RingMeasure Ring(double seconds, double milliampSeconds, double restingMilliamps, PowerState state) {
    return {.ringSeconds = seconds,
            .ringMilliampSeconds = milliampSeconds,
            .restingMilliamps = restingMilliamps,
            .restingState = state};
}

// A day is its rings and the rest between them: 2500 mAh is 9,000,000 mAs,
// and a day of 10 rings of 5 s takes 0.081 mA x 86,350 s + 10 x 0.53 mAs.
TEST(BatteryLifeTest, DaysFromTheRingsAndTheRestBetween) {
    const RingMeasure ring = Ring(5, 0.53, 0.081, PowerState::PowerDown);
    EXPECT_DOUBLE_EQ(BatteryLifeDays(Battery(2500, 10), ring), 9'000'000 / (0.081 * 86'350 + 5.3));
    EXPECT_EQ(BatteryLifeText(Battery(2500, 10), ring),
              "2500 mAh at 10 rings a day: 1,285 days; resting 81 \u00b5A in power-down, 0.53 mAs a ring");
    EXPECT_DOUBLE_EQ(BatteryLifeDays(Battery(2500, 0), ring), 9'000'000 / (0.081 * 86'400)) << "the rest alone";
}

TEST(BatteryLifeTest, TextSaysOneRingAndLessThanADay) {
    const RingMeasure busy = Ring(10, 55, 5.5, PowerState::Running);
    EXPECT_EQ(BatteryLifeText(Battery(1.5, 1), busy),
              "1.5 mAh at 1 ring a day: less than a day; resting 5.5 mA in running, 55 mAs a ring");
    EXPECT_EQ(BatteryLifeText(Battery(200, 1), busy),
              "200 mAh at 1 ring a day: 1 day; resting 5.5 mA in running, 55 mAs a ring");
    // 3,600,000,000 mAs against 1 mA x 36,400 s + 100,000 x 2 mAs a day.
    EXPECT_EQ(BatteryLifeText(Battery(1'000'000, 100'000), Ring(0.5, 2, 1, PowerState::Idle)),
              "1000000 mAh at 100,000 rings a day: 15,228 days; resting 1 mA in idle, 2 mAs a ring");
}

TEST(BatteryLifeTest, RingsLongerThanADayAreRefused) {
    EXPECT_NO_THROW(BatteryLifeDays(Battery(2500, 8640), Ring(10, 55, 0.02, PowerState::PowerDown)));
    EXPECT_THROW(BatteryLifeDays(Battery(2500, 8641), Ring(10, 55, 0.02, PowerState::PowerDown)), BatteryError);
}

StateSeconds Running(double seconds) { return {.running = seconds}; }

// Feeds `count` slices of `slice` to `watch`.
void Feed(RestWatch& watch, int count, const StateSeconds& slice, bool speakerStill) {
    for (int i = 0; i < count; ++i) watch.Slice(slice, speakerStill);
}

// A ring of 2 s from the press that sounds, then power-down: the rest
// starts with the first still slice after the melody.
TEST(RestWatchTest, TheRingEndsWhereTheCurrentSettles) {
    const SupplyCurrents currents = PartSupplyCurrents(12'000'000);
    RestWatch watch(5, 15, currents);
    Feed(watch, 5, {.idle = sliceSeconds}, false);  // before the press: not the ring's
    Feed(watch, 100, Running(sliceSeconds), false);
    Feed(watch, 49, {.powerDown = sliceSeconds}, true);
    EXPECT_FALSE(watch.Ring()) << "not yet a second of rest";
    watch.Slice({.powerDown = sliceSeconds}, true);
    ASSERT_TRUE(watch.Ring());
    EXPECT_DOUBLE_EQ(watch.Ring()->ringSeconds, 2);
    EXPECT_DOUBLE_EQ(watch.Ring()->ringMilliampSeconds, 2 * 5.5);
    EXPECT_DOUBLE_EQ(watch.Ring()->restingMilliamps, 0.02);
    EXPECT_EQ(watch.Ring()->restingState, PowerState::PowerDown);
}

TEST(RestWatchTest, NeitherTheHeldButtonNorABreathBetweenNotesIsRest) {
    const SupplyCurrents currents = PartSupplyCurrents(12'000'000);
    RestWatch watch(0, 60, currents);
    Feed(watch, 60, {.idle = sliceSeconds}, true);  // held: still and steady, but not at rest
    Feed(watch, 10, Running(sliceSeconds), false);
    Feed(watch, 40, {.idle = sliceSeconds}, true);  // a breath of 0.8 s
    Feed(watch, 10, Running(sliceSeconds), false);
    Feed(watch, 50, {.idle = sliceSeconds}, true);
    ASSERT_TRUE(watch.Ring());
    EXPECT_DOUBLE_EQ(watch.Ring()->ringSeconds, 120 * sliceSeconds);
    EXPECT_EQ(watch.Ring()->restingState, PowerState::Idle);
}

// A firmware that idles between a timer's ticks draws a little more in the
// slices with a tick; a change in the current beyond 1 % starts the rest
// afresh.
TEST(RestWatchTest, RestMayHoldTicksButNotAChangeOfCurrent) {
    const SupplyCurrents currents = PartSupplyCurrents(12'000'000);
    const StateSeconds quiet{.running = 0.00001, .idle = sliceSeconds - 0.00001};
    const StateSeconds ticking{.running = 0.00002, .idle = sliceSeconds - 0.00002};
    RestWatch ticks(0, 0, currents);
    for (int i = 0; i < 25; ++i) {
        ticks.Slice(quiet, true);
        ticks.Slice(ticking, true);
    }
    ASSERT_TRUE(ticks.Ring());
    EXPECT_EQ(ticks.Ring()->ringSeconds, 0);
    EXPECT_NEAR(ticks.Ring()->restingMilliamps, 1 + 0.000015 / sliceSeconds * 4.5, 1e-9);

    RestWatch settles(0, 0, currents);
    Feed(settles, 30, Running(sliceSeconds), true);  // a still wait in a loop that then sleeps
    Feed(settles, 49, {.powerDown = sliceSeconds}, true);
    EXPECT_FALSE(settles.Ring());
    settles.Slice({.powerDown = sliceSeconds}, true);
    ASSERT_TRUE(settles.Ring());
    EXPECT_DOUBLE_EQ(settles.Ring()->ringSeconds, 30 * sliceSeconds);
}

}  // namespace

}  // namespace vardek
