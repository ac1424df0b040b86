#include "hand_off.h"

#include <algorithm>

#include "sound_device.h"

namespace {

// A first-half wait sleeps twice, then polls. Far from the window it sleeps
// until `approachSamples` before it opens, then once more until
// `pollSamples` before it, and polls from there. A wake-up can come late by
// a few ms now and then on a busy or virtual machine; the first-half window
// is only 100 samples (2.3 ms) wide and missing it costs a whole 40 ms
// cycle. The long sleep can be that late and still land early, and only the
// short one can make the wait miss, so every extra sleep close to the window
// would add to the risk. Polling costs a core for `pollSamples` per 40 ms.
// The second-half window is 783 samples (17.8 ms) wide: that wait sleeps
// right up to its opening.
constexpr std::uint32_t approachSamples = 176;  // 4 ms
constexpr std::uint32_t pollSamples = 22;       // 0.5 ms

// How far to sleep ahead from here; 0 means poll.
std::uint32_t SamplesToSleep(bool firstHalf, std::uint32_t untilOpen) {
    if (!firstHalf) return untilOpen;
    if (untilOpen > approachSamples) return untilOpen - approachSamples;
    if (untilOpen > pollSamples) return untilOpen - pollSamples;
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
        if (const std::uint32_t sleep = SamplesToSleep(firstHalf, untilOpen)) {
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
