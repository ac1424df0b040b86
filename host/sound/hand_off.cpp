#include "host/sound/hand_off.h"

#include "host/sound/sound_device.h"

namespace vardek {

namespace {

// Samples from `position` to the window's opening; 0 while it is open.
std::uint32_t SamplesUntilOpen(bool firstHalf, std::uint32_t position) {
    if (!HandOffMustWait(firstHalf, position)) return 0;
    return firstHalf ? firstHalfWindowStart - position : loopSamples - position;
}

}  // namespace

// Each window is far wider than a late wake-up, so the wait sleeps right up
// to the opening instead of polling its last stretch.
std::uint64_t WaitForHandOffWindow(SoundDevice& device, bool firstHalf) {
    for (;;) {
        const std::uint64_t played = device.PlayedSamples();
        const std::uint32_t untilOpen = SamplesUntilOpen(firstHalf, static_cast<std::uint32_t>(played % loopSamples));
        if (untilOpen == 0) return played;
        device.clock().SleepUntil(device.TimeWhenPlayed(played + untilOpen));
    }
}

// Both windows close by the end of a loop cycle (the first-half one at
// 1,763, the second-half one at 782), so the cycle a hand-off falls in says
// which window it used.
std::uint64_t MissedWindows(bool firstHalf, std::uint64_t sliceStart, std::uint64_t handOff) {
    const std::uint64_t startCycle = sliceStart / loopSamples;
    const bool secondHalfWindowClosed = sliceStart % loopSamples > secondHalfWindowEnd;
    const std::uint64_t dueCycle = (!firstHalf && secondHalfWindowClosed) ? startCycle + 1 : startCycle;
    const std::uint64_t handOffCycle = handOff / loopSamples;
    return handOffCycle > dueCycle ? handOffCycle - dueCycle : 0;
}

}  // namespace vardek
