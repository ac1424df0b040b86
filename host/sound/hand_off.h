// The two hand-off windows of the looping buffer and the wait for them.
//
// A slice hands its half over while the device plays the other half, so the
// half that changes is never the one being heard:
// - a first-half slice while the device is anywhere in the second half
//   (positions 882 to 1,763); the first half is then written 0 to 20 ms
//   before the device wraps into it;
// - a second-half slice while the device is in the first 783 samples (0 to
//   782), at least 100 samples (about 2.3 ms) before it reaches the second
//   half.
// Both windows are 17.8 ms or more wide, so a wake-up that comes a few ms
// late still lands inside.
#pragma once

#include <cstdint>

#include "host/sound/audio_format.h"

namespace vardek {

class SoundDevice;

// How far ahead of the device a second-half hand-off stays: 100 samples.
inline constexpr std::uint32_t handOffMargin = 100;
inline constexpr std::uint32_t firstHalfWindowStart = samplesPerSlice;                 // 882
inline constexpr std::uint32_t secondHalfWindowEnd = samplesPerSlice - handOffMargin;  // 782, inclusive

// True while a hand-off of the given half must go on waiting at `position`.
constexpr bool HandOffMustWait(bool firstHalf, std::uint32_t position) {
    return firstHalf ? position < firstHalfWindowStart : position > secondHalfWindowEnd;
}

// Sleeps until the window opens (by the device's clock), reading the play
// position again after each wake-up. Returns the device's played sample
// count at the moment the window was seen open.
std::uint64_t WaitForHandOffWindow(SoundDevice& device, bool firstHalf);

// How many windows a hand-off at `handOff` came late by, for a slice that
// began at `sliceStart` (both in played samples): the slice is due in the
// first window of its half that has not closed when it starts.
std::uint64_t MissedWindows(bool firstHalf, std::uint64_t sliceStart, std::uint64_t handOff);

}  // namespace vardek
