// The logic analyzer's history of the pins: the levels at a time, a
// trigger's edge search, the period of a known tone between two edges, the
// oldest changes let go at the bound (and what was summed up of them with
// them), the columns a zoomed-out view draws, and time in seconds on both
// machine models.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "host/logic/logic_history.h"
#include "host/logic/pin_clock.h"

namespace vardek {

namespace {

constexpr unsigned speakerPin = 2;  // P1.2
constexpr unsigned rxdPin = 8;      // P3.0
constexpr unsigned txdPin = 9;      // P3.1
constexpr PinLevels allHigh = 0xFFFF;

PinChange At(std::uint64_t clock, PinLevels levels) {
    return {clock, static_cast<std::uint8_t>(levels & 0xFF), static_cast<std::uint8_t>(levels >> 8)};
}

PinLevels Without(unsigned pin, PinLevels levels = allHigh) {
    return static_cast<PinLevels>(levels & ~(1u << pin));
}

// P1.2 toggling every `halfPeriod` clocks from clock `halfPeriod` on, `count`
// times, starting high; P3.0 falls at the `rxdAt`th toggle's clock + 1.
std::vector<PinChange> Tone(std::uint64_t halfPeriod, unsigned count, std::optional<unsigned> rxdAt = {}) {
    std::vector<PinChange> changes{At(0, allHigh)};
    PinLevels levels = allHigh;
    for (unsigned k = 1; k <= count; ++k) {
        levels ^= 1u << speakerPin;
        changes.push_back(At(k * halfPeriod, levels));
        if (rxdAt && *rxdAt == k) {
            levels = Without(rxdPin, levels);
            changes.push_back(At(k * halfPeriod + 1, levels));
        }
    }
    return changes;
}

LogicHistory Holding(const std::vector<PinChange>& changes, std::size_t kept = logicHistoryKept) {
    LogicHistory history(kept);
    history.Restart(0, 1000);
    history.Add(changes);
    return history;
}

TEST(LogicHistory, LevelsAtATimeAreTheLastChangesAtOrBeforeIt) {
    const LogicHistory history = Holding({At(0, allHigh), At(10, Without(speakerPin)), At(20, allHigh),
                                          At(30, Without(rxdPin))});
    const std::pair<std::uint64_t, PinLevels> cases[] = {
        {0, allHigh}, {9, allHigh}, {10, Without(speakerPin)}, {19, Without(speakerPin)},
        {20, allHigh}, {30, Without(rxdPin)}, {1'000'000, Without(rxdPin)},
    };
    for (const auto& [clock, levels] : cases) EXPECT_EQ(history.LevelsAt(clock), levels) << "at " << clock;
}

// Changes before the history's start are the levels it found then; two at
// one time are the last of them.
TEST(LogicHistory, TakesTheLevelsFoundAtItsStartAndTheLastWordAtATime) {
    LogicHistory history;
    history.Restart(500, 1000);
    history.Add(std::vector{At(120, Without(speakerPin)), At(600, allHigh), At(600, Without(rxdPin)),
                            At(700, Without(rxdPin, Without(speakerPin)))});
    EXPECT_EQ(history.size(), 3u);
    EXPECT_EQ(history.OldestClock(), 500u);
    EXPECT_EQ(history.LevelsAt(599), Without(speakerPin));
    EXPECT_EQ(history.LevelsAt(600), Without(rxdPin));
    EXPECT_EQ(history.EdgesIn(speakerPin, 0, 1000), (std::vector<std::uint64_t>{600, 700}));
    EXPECT_EQ(history.EdgesIn(rxdPin, 0, 1000), (std::vector<std::uint64_t>{600}));
    EXPECT_EQ(history.LevelsAt(499), std::nullopt);
}

// The tone's edges fill many blocks of the summary; P3.0's one edge sits
// in the middle of one.
TEST(LogicHistory, TriggerFindsTheFirstEdgeOfItsKindAfterATime) {
    const LogicHistory history = Holding(Tone(100, 1000, 700));
    struct Case {
        unsigned pin;
        Edge kind;
        std::uint64_t after;
        std::optional<std::uint64_t> found;
    };
    const Case cases[] = {
        {speakerPin, Edge::Falling, 0, 100},      {speakerPin, Edge::Rising, 0, 200},
        {speakerPin, Edge::Either, 100, 200},     {speakerPin, Edge::Rising, 200, 400},
        {speakerPin, Edge::Falling, 99'950, std::nullopt}, {speakerPin, Edge::Rising, 99'950, 100'000},
        {rxdPin, Edge::Falling, 0, 70'001},       {rxdPin, Edge::Rising, 0, std::nullopt},
        {rxdPin, Edge::Either, 70'001, std::nullopt}, {txdPin, Edge::Either, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(history.FirstEdgeAfter(c.pin, c.kind, c.after), c.found)
            << "pin " << c.pin << " kind " << static_cast<int>(c.kind) << " after " << c.after;
    }
}

// A 4 kHz tone on the part at 12 MHz is 125 machine cycles high, 125 low; on
// the designed machine 1,000 Hz is 485.1 steps a half: two rising edges a
// period apart give the tone back.
TEST(LogicHistory, CursorsOnTwoRisingEdgesGiveTheTonesFrequency) {
    struct Case {
        MachineModel model;
        std::uint32_t crystalHz;
        std::uint64_t halfPeriod;
        double hertz;
    };
    for (const Case& c : {Case{MachineModel::At89c2051, 12'000'000, 125, 4000},
                          Case{MachineModel::Designed, 0, 485, 970'200.0 / 970}}) {
        LogicHistory history;
        history.Restart(0, NanosecondsPerClock(c.model, c.crystalHz));
        history.Add(Tone(c.halfPeriod, 40));
        const auto a = history.FirstEdgeAfter(speakerPin, Edge::Rising, 1000);
        ASSERT_TRUE(a);
        const auto b = history.FirstEdgeAfter(speakerPin, Edge::Rising, *a);
        ASSERT_TRUE(b);
        const double period = history.Seconds(*b) - history.Seconds(*a);
        EXPECT_NEAR(1 / period, c.hertz, 1e-6);
    }
}

// What P3.1 did in the changes let go is gone with them, from the summary
// of their block too: its slot now sums up a block kept whole.
TEST(LogicHistory, KeepsTheLastChangesOnly) {
    std::vector<PinChange> changes = Tone(10, 1000);
    changes[720].port3 &= 0xFD;  // P3.1 low for one change, long let go
    const LogicHistory history = Holding(changes, 2 * LogicHistory::blockChanges);
    EXPECT_EQ(history.capacity(), 128u);
    EXPECT_EQ(history.size(), 128u);
    EXPECT_EQ(history.dropped(), 1001u - 128u);
    EXPECT_EQ(history.OldestClock(), 8730u);
    EXPECT_EQ(history.LevelsAt(8729), std::nullopt);
    EXPECT_EQ(history.EdgesIn(speakerPin, 0, 20'000).size(), 127u);
    EXPECT_EQ(history.EdgesIn(txdPin, 0, 20'000), std::vector<std::uint64_t>{});
    EXPECT_EQ(history.FirstEdgeAfter(txdPin, Edge::Either, 0), std::nullopt);
    for (const std::size_t count : {1, 2}) {
        for (const LogicColumn& column : history.Columns(0, 20'000, count))
            EXPECT_EQ(column.changed & (1u << txdPin), 0) << "P3.1 changed in a column of " << count;
    }
}

// Columns of 1,000 clocks over a tone of 100-clock halves: each holds
// edges; P3.0 changes in one; none is known before the first change.
TEST(LogicHistory, ColumnsOfAZoomedOutSpan) {
    const LogicHistory history = Holding(Tone(100, 1000, 700));
    const std::vector<LogicColumn> columns = history.Columns(-2000, 100'000, 102);
    ASSERT_EQ(columns.size(), 102u);
    for (std::size_t k = 0; k <= 2; ++k) EXPECT_EQ(columns[k].start, std::nullopt) << "column " << k;
    EXPECT_EQ(columns[3].start, Without(speakerPin));
    for (std::size_t k = 2; k < columns.size(); ++k) {
        EXPECT_NE(columns[k].changed & (1u << speakerPin), 0) << "column " << k;
        EXPECT_EQ((columns[k].changed & (1u << rxdPin)) != 0, k == 72) << "column " << k;
    }
    EXPECT_EQ(columns[72].end, Without(rxdPin, *columns[72].start));

    // Zoomed in to a quarter of a clock a column: an edge lands in one column alone.
    const std::vector<LogicColumn> fine = history.Columns(99.5, 100.5, 4);
    EXPECT_EQ(fine[0].start, allHigh);
    EXPECT_EQ(fine[1].changed, 0);
    EXPECT_EQ(fine[2].changed, 1u << speakerPin);
    EXPECT_EQ(fine[2].end, Without(speakerPin));
    EXPECT_EQ(fine[3].start, Without(speakerPin));
    EXPECT_EQ(fine[3].changed, 0);
}

TEST(LogicHistory, SecondsFromTheStartOnBothModels) {
    struct Case {
        MachineModel model;
        std::uint32_t crystalHz;
        std::uint64_t clock;
        double seconds;
    };
    const Case cases[] = {
        {MachineModel::Designed, 12'000'000, 5000 + 970'200, 1.0},
        {MachineModel::Designed, 0, 5000 + 97, 97 / 970'200.0},
        {MachineModel::At89c2051, 12'000'000, 5000 + 1'000'000, 1.0},
        {MachineModel::At89c2051, 24'000'000, 5000 + 1, 0.5e-6},
        {MachineModel::At89c2051, 11'059'200, 5000 + 921'600, 1.0},
        {MachineModel::At89c2051, 12'000'000, 4000, -1e-3},
    };
    for (const Case& c : cases) {
        LogicHistory history;
        history.Restart(5000, NanosecondsPerClock(c.model, c.crystalHz));
        EXPECT_NEAR(history.Seconds(c.clock), c.seconds, 1e-12) << "clock " << c.clock;
        EXPECT_NEAR(history.Clock(c.seconds), static_cast<double>(c.clock), 1e-6);
    }
}

}  // namespace

}  // namespace vardek
