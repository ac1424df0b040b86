#include "hand_off.h"

#include <chrono>

#include "sound_device.h"

namespace {

// How early the sleep ends before the window opens: ample for the
// scheduler's wake-up delay, a small fraction of the 100-sample window.
constexpr std::uint32_t wakeMarginSamples = 9;  // about 0.2 ms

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
        if (untilOpen > wakeMarginSamples) {
            device.clock().SleepUntil(device.TimeWhenPlayed(played + untilOpen - wakeMarginSamples));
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
