#include "hand_off.h"

#include <algorithm>

#include "sound_device.h"

namespace {

// How early the sleep ends before the window opens; from there the wait
// polls. The first-half window is only 100 samples (2.3 ms) wide, so a
// wake-up later than that costs a whole cycle; its margin starts at 0.5 ms
// and grows by the lateness of recent wake-ups (a busy machine's scheduler
// wakes late in bursts), then decays again. Polling costs a core for the
// margin's length once every 40 ms. The second-half window is 783
// samples wide and needs only the usual wake-up delay.
class WakeMargin {
public:
    std::uint32_t For(bool firstHalf) const {
        if (!firstHalf) return secondHalfMargin;
        const double margin = firstHalfMargin + recentLateness_;
        return static_cast<std::uint32_t>(std::min(margin, static_cast<double>(maxFirstHalfMargin)));
    }
    void SawWakeUp(std::uint64_t wanted, std::uint64_t actual) {
        const double lateness = actual > wanted ? static_cast<double>(actual - wanted) : 0.0;
        recentLateness_ = std::max(recentLateness_ * decayPerWakeUp, lateness);
    }

private:
    static constexpr std::uint32_t firstHalfMargin = 22;      // 0.5 ms
    static constexpr std::uint32_t maxFirstHalfMargin = 110;  // 2.5 ms
    static constexpr std::uint32_t secondHalfMargin = 9;      // 0.2 ms
    static constexpr double decayPerWakeUp = 0.98;            // halves in about 35 waits (1.4 s)
    double recentLateness_ = 0;
};

WakeMargin wakeMargin;  // the run loop's one thread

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
        const std::uint32_t margin = wakeMargin.For(firstHalf);
        if (untilOpen <= margin) continue;
        const std::uint64_t wakeAt = played + untilOpen - margin;
        device.clock().SleepUntil(device.TimeWhenPlayed(wakeAt));
        if (firstHalf) wakeMargin.SawWakeUp(wakeAt, device.PlayedSamples());
    }
}

std::uint64_t MissedWindows(bool firstHalf, std::uint64_t sliceStart, std::uint64_t handOff) {
    const std::uint64_t startCycle = sliceStart / loopSamples;
    const bool secondHalfWindowClosed = sliceStart % loopSamples > secondHalfWindowEnd;
    const std::uint64_t dueCycle = (!firstHalf && secondHalfWindowClosed) ? startCycle + 1 : startCycle;
    const std::uint64_t handOffCycle = handOff / loopSamples;
    return handOffCycle > dueCycle ? handOffCycle - dueCycle : 0;
}
