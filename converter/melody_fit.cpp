#include "converter/melody_fit.h"

#include <cstdlib>
#include <numeric>

#include "converter/melody_table.h"

namespace melotab {

namespace {

constexpr int kOctave = 12;

bool InsideTable(std::uint8_t key)
{
    return key >= kLowestTableKey && key <= kHighestTableKey;
}

// Whether `candidate` beats `best` (whose inside time is `bestTicks`): more
// note time inside, or as much from a shift nearer `from` and then lower.
bool Beats(int candidate, std::uint64_t candidateTicks, int best, std::uint64_t bestTicks, int from)
{
    if (candidateTicks != bestTicks)
        return candidateTicks > bestTicks;
    const int candidateStep = std::abs(candidate - from), bestStep = std::abs(best - from);
    if (candidateStep != bestStep)
        return candidateStep < bestStep;
    if (std::abs(candidate) != std::abs(best))
        return std::abs(candidate) < std::abs(best);
    return candidate < best;
}

}  // namespace

void KeyUse::add(std::uint8_t fileKey, std::uint64_t ticks)
{
    ++notes_[fileKey];
    ticks_[fileKey] += ticks;
}

std::uint64_t KeyUse::notes() const
{
    return std::accumulate(notes_.begin(), notes_.end(), std::uint64_t{0});
}

std::uint64_t KeyUse::foldedNotes(int semitones) const
{
    std::uint64_t folded = 0;
    for (std::size_t key = 0; key < notes_.size(); ++key)
        if (!InsideTable(TransposedKey(static_cast<std::uint8_t>(key), semitones)))
            folded += notes_[key];
    return folded;
}

std::uint64_t KeyUse::ticksInside(int semitones) const
{
    std::uint64_t inside = 0;
    for (std::size_t key = 0; key < ticks_.size(); ++key)
        if (InsideTable(TransposedKey(static_cast<std::uint8_t>(key), semitones)))
            inside += ticks_[key];
    return inside;
}

int KeyUse::fittingTranspose() const
{
    int best = 0;
    std::uint64_t bestTicks = ticksInside(0);
    for (int shift = -kTransposeLimit; shift <= kTransposeLimit; shift += kOctave)
        if (const std::uint64_t ticks = ticksInside(shift); Beats(shift, ticks, best, bestTicks, 0))
            best = shift, bestTicks = ticks;
    const std::uint64_t allTicks = std::accumulate(ticks_.begin(), ticks_.end(), std::uint64_t{0});
    if (bestTicks == allTicks)
        return best;
    const int octaves = best;
    for (int step = -(kOctave - 1); step < kOctave; ++step) {
        const int shift = octaves + step;
        if (shift < -kTransposeLimit || shift > kTransposeLimit)
            continue;
        if (const std::uint64_t ticks = ticksInside(shift); Beats(shift, ticks, best, bestTicks, octaves))
            best = shift, bestTicks = ticks;
    }
    return best;
}

}  // namespace melotab
