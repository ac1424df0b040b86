// The two hand-off windows of the looping buffer and the wait for them.
//
// A first-half slice hands over while the device plays the last 100 samples
// of the loop (positions 1,664 to 1,763), just before it wraps into the
// first half; a second-half slice hands over while the device is in the
// first 783 samples (0 to 782), at least 100 samples before the second half.
#pragma once

#include <cstdint>

#include "audio_format.h"

class SoundDevice;

// How far ahead of the device a hand-off stays: 100 samples, about 2.3 ms.
inline constexpr std::uint32_t handOffMargin = 100;
inline constexpr std::uint32_t firstHalfWindowStart = loopSamples - handOffMargin;  // 1,664
inline constexpr std::uint32_t secondHalfWindowEnd = halfSamples - handOffMargin;   // 782, inclusive

// True while a hand-off of the given half must go on waiting at `position`.
constexpr bool HandOffMustWait(bool firstHalf, std::uint32_t position) {
    return firstHalf ? position < firstHalfWindowStart : position > secondHalfWindowEnd;
}

// Sleeps until shortly before the window opens (by the device's clock), then
// polls the play position until it is inside. Returns the device's played
// sample count at the moment the window was seen open.
std::uint64_t WaitForHandOffWindow(SoundDevice& device, bool firstHalf);

// How many windows a hand-off at `handOff` came late by, for a slice that
// began at `sliceStart` (both in played samples): the slice is due in the
// first window of its half that has not closed when it starts.
std::uint64_t MissedWindows(bool firstHalf, std::uint64_t sliceStart, std::uint64_t handOff);
