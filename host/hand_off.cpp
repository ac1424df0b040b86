#include "hand_off.h"

#include <algorithm>

#include "sound_device.h"

namespace {

// The wait sleeps in three stages. Far from the window it sleeps until
// `approachSamples` before it opens; from there in short naps, so that a
// wake-up that came late (a busy machine wakes late now and then, by a few
// ms) still lands before the window; in the last `pollSamples` it polls.
// The first-half window is only 100 samples (2.3 ms) wide: a late wake-up
// without the approach would cost a whole 40 ms cycle.
constexpr std::uint32_t approachSamples = 176;  // 4 ms
constexpr std::uint32_t napSamples = 18;        // 0.4 ms
constexpr std::uint32_t pollSamples = 13;       // 0.3 ms

// How far to sleep ahead from here; 0 means poll.
std::uint32_t SamplesToSleep(std::uint32_t untilOpen) {
    if (untilOpen > approachSamples) return untilOpen - approachSamples;
    if (untilOpen > pollSamples) return std::min(untilOpen - pollSamples, napSamples);
    return 0;
}

std::uint32_t SamplesUntilOpen(bool firstHalf, std::uint32_t position) {
    if (!HandOffMustWait(firstHalf, position)) return 0;
    return firstHalf ? firstHalfWindowStart - position : loopSamples - position;
}

}  // namespace

std::uint64_t WaitForHandOffWindow(SoundDevice& device, bool firstHalf) {
    for (;;) {
        const std::uint64_t played = device.PlayedSamples();
        const std::uint32_t untilOpen = SamplesUntilOpen(firstHalf, static_cast<std::uint32_t>(played % loopSamples));
        if (untilOpen == 0) return played;
        if (const std::uint32_t sleep = SamplesToSleep(untilOpen)) {
            device.clock().SleepUntil(device.TimeWhenPlayed(played + sleep));
        }
    }
}

std::uint64_t MissedWindows(bool firstHalf, std::uint64_t sliceStart, std::uint64_t handOff) {
    const std::uint64_t startCycle = sliceStart / loopSamples;
    const bool secondHalfWindowClosed = sliceStart % loopSamples > secondHalfWindowEnd;
    const std::uint64_t dueCycle = (!firstHalf && secondHalfWindowClosed) ? startCycle + 1 : startCycle;
    const std::uint64_t handOffCycle = handOff / loopSamples;
    return handOffCycle > dueCycle ? handOffCycle - dueCycle : 0;
}
