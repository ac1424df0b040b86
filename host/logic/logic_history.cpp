// The history is a ring of clocks and levels indexed by a change's number
// since the restart, times strictly rising. Beside it, per block of
// blockChanges numbers, the pins that changed in the block: a question about
// one pin, or about a column that spans many blocks, passes a block in one
// step where that pin, or the column, needs nothing from it.
#include "host/logic/logic_history.h"

#include <algorithm>

namespace vardek {

LogicHistory::LogicHistory(std::size_t kept)
    : kept_((std::max<std::size_t>(kept, 1) + blockChanges - 1) / blockChanges * blockChanges),
      blocks_(kept_ / blockChanges + 1) {}

void LogicHistory::Restart(std::uint64_t origin, double nanosecondsPerClock) {
    clocks_.clear();
    clocks_.shrink_to_fit();
    levels_.clear();
    levels_.shrink_to_fit();
    first_ = total_ = 0;
    origin_ = origin;
    nanosecondsPerClock_ = nanosecondsPerClock;
}

void LogicHistory::Add(std::span<const PinChange> changes) {
    for (const PinChange& change : changes) {
        const std::uint64_t clock = std::max(change.clock, origin_);
        if (!empty() && clock <= NewestClock()) {
            ReplaceLast(LevelsOf(change));
        } else {
            Append(clock, LevelsOf(change));
        }
    }
}

void LogicHistory::Append(std::uint64_t clock, PinLevels levels) {
    const std::uint64_t index = total_;
    const PinLevels changed = empty() ? 0 : static_cast<PinLevels>(levels ^ LevelsOfIndex(index - 1));
    if (clocks_.size() < kept_) {
        clocks_.push_back(clock);
        levels_.push_back(levels);
    } else {
        clocks_[index % kept_] = clock;
        levels_[index % kept_] = levels;
    }
    PinLevels& block = BlockOf(index);
    block = index % blockChanges == 0 ? changed : static_cast<PinLevels>(block | changed);
    ++total_;
    if (total_ - first_ > kept_) ++first_;
}

// The block's summary is summed again: the change replaced may have
// changed pins the new one does not.
void LogicHistory::ReplaceLast(PinLevels levels) {
    const std::uint64_t last = total_ - 1;
    levels_[last % kept_] = levels;
    const std::uint64_t blockStart = last - last % blockChanges;
    PinLevels& block = BlockOf(last);
    block = 0;
    for (std::uint64_t index = std::max(blockStart, first_); index <= last; ++index)
        block = static_cast<PinLevels>(block | ChangedAt(index));
}

PinLevels LogicHistory::ChangedAt(std::uint64_t index) const {
    if (index <= first_) return 0;
    return static_cast<PinLevels>(LevelsOfIndex(index) ^ LevelsOfIndex(index - 1));
}

std::uint64_t LogicHistory::OldestClock() const { return empty() ? origin_ : ClockOf(first_); }

std::uint64_t LogicHistory::NewestClock() const { return empty() ? origin_ : ClockOf(total_ - 1); }

std::uint64_t LogicHistory::FirstAtOrAfter(double clock) const {
    std::uint64_t low = first_;
    std::uint64_t high = total_;
    while (low < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (static_cast<double>(ClockOf(middle)) < clock) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

PinLevels LogicHistory::ChangedIn(std::uint64_t from, std::uint64_t to) const {
    PinLevels changed = 0;
    std::uint64_t index = from;
    for (; index < to && index % blockChanges != 0; ++index) changed |= ChangedAt(index);
    for (; index + blockChanges <= to; index += blockChanges) changed |= BlockOf(index);
    for (; index < to; ++index) changed |= ChangedAt(index);
    return changed;
}

std::optional<PinLevels> LogicHistory::LevelsAt(std::uint64_t clock) const {
    const std::uint64_t after = FirstAtOrAfter(static_cast<double>(clock) + 1);
    if (after == first_) return std::nullopt;
    return LevelsOfIndex(after - 1);
}

std::vector<std::uint64_t> LogicHistory::EdgesIn(unsigned pin, std::uint64_t from, std::uint64_t to) const {
    std::vector<std::uint64_t> edges;
    const auto mask = static_cast<PinLevels>(1u << pin);
    const std::uint64_t end = FirstAtOrAfter(static_cast<double>(to));
    for (std::uint64_t index = FirstAtOrAfter(static_cast<double>(from)); index < end; ++index) {
        if (index % blockChanges == 0 && index + blockChanges <= end && (BlockOf(index) & mask) == 0) {
            index += blockChanges - 1;
        } else if ((ChangedAt(index) & mask) != 0) {
            edges.push_back(ClockOf(index));
        }
    }
    return edges;
}

std::optional<std::uint64_t> LogicHistory::FirstEdgeAfter(unsigned pin, Edge kind, std::uint64_t after) const {
    const auto mask = static_cast<PinLevels>(1u << pin);
    for (std::uint64_t index = FirstAtOrAfter(static_cast<double>(after) + 1); index < total_; ++index) {
        if (index % blockChanges == 0 && index + blockChanges <= total_ && (BlockOf(index) & mask) == 0) {
            index += blockChanges - 1;
            continue;
        }
        if ((ChangedAt(index) & mask) == 0) continue;
        const bool high = (LevelsOfIndex(index) & mask) != 0;
        if (kind == Edge::Either || high == (kind == Edge::Rising)) return ClockOf(index);
    }
    return std::nullopt;
}

std::vector<LogicColumn> LogicHistory::Columns(double from, double to, std::size_t count) const {
    std::vector<LogicColumn> columns(count);
    if (count == 0 || !(to > from)) return columns;
    std::uint64_t index = FirstAtOrAfter(from);
    std::optional<PinLevels> levels;
    if (index > first_) levels = LevelsOfIndex(index - 1);
    for (std::size_t column = 0; column < count; ++column) {
        const double end = from + (to - from) * static_cast<double>(column + 1) / static_cast<double>(count);
        const std::uint64_t next = FirstAtOrAfter(end);
        LogicColumn& drawn = columns[column];
        drawn.start = levels;
        if (next > index) {
            drawn.changed = ChangedIn(index, next);
            levels = LevelsOfIndex(next - 1);
        }
        drawn.end = levels.value_or(0);
        index = next;
    }
    return columns;
}

double LogicHistory::Seconds(std::uint64_t clock) const {
    const double ticks = clock >= origin_ ? static_cast<double>(clock - origin_) : -static_cast<double>(origin_ - clock);
    return ticks * SecondsPerClock();
}

double LogicHistory::Clock(double seconds) const { return static_cast<double>(origin_) + seconds / SecondsPerClock(); }

}  // namespace vardek
