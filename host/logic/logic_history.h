// What a logic analyzer's view holds of the port pins: a bounded copy of the
// pin record's changes, pulled as it draws, and the questions a view asks of
// them: the levels at a time, the edges of a pin in a span, the first edge
// of a kind after a time (a trigger), and per pixel column of a span the
// levels at its start and end and the pins that changed within it, so that
// a span of millions of changes draws in a few thousand steps.
//
// Pin k of the 16 is P1.k for k < 8 and P3.(k - 8) for k >= 8; a set of
// levels has pin k's level in bit k. Times are the pin record's clock
// (steps on the designed machine, machine cycles on the part).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/pin_record.h"

namespace vardek {

inline constexpr unsigned logicPins = 16;
using PinLevels = std::uint16_t;

// The levels of both ports in one set.
inline PinLevels LevelsOf(const PinChange& change) {
    return static_cast<PinLevels>(change.port1 | change.port3 << 8);
}

enum class Edge : std::uint8_t { Rising, Falling, Either };

// The changes a history keeps: a minute of a 9,600-baud line toggling every
// bit together with a 4 kHz tone (17,600 changes a second) fits twice over.
inline constexpr std::size_t logicHistoryKept = std::size_t{1} << 21;

// One pixel column of a span: the levels as it starts and as it ends, and
// the pins that changed within it (once or many times). Unknown before the
// history's oldest change.
struct LogicColumn {
    std::optional<PinLevels> start;
    PinLevels end = 0;
    PinLevels changed = 0;
};

class LogicHistory {
public:
    static constexpr std::size_t blockChanges = 64;  // the changes summed up in one block

    // `kept` is rounded up to whole blocks.
    explicit LogicHistory(std::size_t kept = logicHistoryKept);

    // Empty, its time 0 at `origin` on the record's clock, a tick of which
    // lasts `nanosecondsPerClock`.
    void Restart(std::uint64_t origin, double nanosecondsPerClock);
    // Changes in the record's order. One before the origin is the levels the
    // history found at its start, and counts from the origin; one at the
    // time of the last replaces it, as the record's last word at that time.
    void Add(std::span<const PinChange> changes);

    bool empty() const { return total_ == first_; }
    std::size_t size() const { return static_cast<std::size_t>(total_ - first_); }
    std::size_t capacity() const { return kept_; }
    std::uint64_t origin() const { return origin_; }
    // The oldest and newest changes' times; the origin when empty.
    std::uint64_t OldestClock() const;
    std::uint64_t NewestClock() const;
    // Changes let go, the oldest first, to keep within capacity.
    std::uint64_t dropped() const { return first_; }

    // The levels at `clock`: those of the last change at or before it.
    std::optional<PinLevels> LevelsAt(std::uint64_t clock) const;
    // The times of `pin`'s edges within [from, to).
    std::vector<std::uint64_t> EdgesIn(unsigned pin, std::uint64_t from, std::uint64_t to) const;
    // The first edge of `kind` on `pin` later than `after`.
    std::optional<std::uint64_t> FirstEdgeAfter(unsigned pin, Edge kind, std::uint64_t after) const;
    // [from, to) on the clock, fractions allowed, cut into `count` equal columns.
    std::vector<LogicColumn> Columns(double from, double to, std::size_t count) const;

    // Seconds since the origin, and back.
    double Seconds(std::uint64_t clock) const;
    double Clock(double seconds) const;
    double SecondsPerClock() const { return nanosecondsPerClock_ * 1e-9; }
    double nanosecondsPerClock() const { return nanosecondsPerClock_; }

private:
    std::uint64_t ClockOf(std::uint64_t index) const { return clocks_[index % kept_]; }
    PinLevels LevelsOfIndex(std::uint64_t index) const { return levels_[index % kept_]; }
    // The pins change `index` changed: none for the oldest kept, whose
    // predecessor is gone.
    PinLevels ChangedAt(std::uint64_t index) const;
    PinLevels& BlockOf(std::uint64_t index) { return blocks_[index / blockChanges % blocks_.size()]; }
    PinLevels BlockOf(std::uint64_t index) const { return blocks_[index / blockChanges % blocks_.size()]; }
    // The first index whose change is at `clock` or later.
    std::uint64_t FirstAtOrAfter(double clock) const;
    // The pins any change in [from, to) changed.
    PinLevels ChangedIn(std::uint64_t from, std::uint64_t to) const;
    void Append(std::uint64_t clock, PinLevels levels);
    void ReplaceLast(PinLevels levels);

    std::size_t kept_;
    std::vector<std::uint64_t> clocks_;  // ring slots, grown up to kept_
    std::vector<PinLevels> levels_;
    // Per block of blockChanges indices, the pins its changes changed; one
    // slot more than the ring needs, so that a block partly overwritten
    // never shares its slot with the block overwriting it.
    std::vector<PinLevels> blocks_;
    std::uint64_t first_ = 0;  // the oldest index kept
    std::uint64_t total_ = 0;  // changes added since the restart
    std::uint64_t origin_ = 0;
    double nanosecondsPerClock_ = 1000;
};

}  // namespace vardek
