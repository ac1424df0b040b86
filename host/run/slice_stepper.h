// One 20 ms slice of emulation, P1.2 sampled into 882 samples. The live run
// loop and the headless render share it.
//
// On the designed machine a slice is 19,404 steps, and sample k holds the
// speaker level after step 22k + 21, the last of the 22 steps that write it.
// On the AT89C2051 a slice is crystal / 12 x 0.02 machine cycles (20,000 at
// 12 MHz), and each sample is the level at its own moment of machine time,
// the end of its 1/44,100 s: what every instruction that starts before that
// moment has left on the pin.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "host/sound/audio_format.h"

namespace vardek {

inline constexpr int stepsPerSlice = 19404;
inline constexpr int stepsPerSample = 22;
static_assert(samplesPerSlice * stepsPerSample == stepsPerSlice);

// The sample for the speaker pin as it is now.
std::uint8_t SpeakerSample();

// The moments of a slice's samples on the machine clock (steps on the
// designed machine, machine cycles on the part): sample k is the speaker
// level once every instruction that starts before moment k has run.
using SliceMoments = std::array<std::uint64_t, samplesPerSlice>;

// The designed machine's next slice: 22 steps a sample from where it stands.
SliceMoments DesignedSliceMoments();

// The part's samples count from an anchor on the cycle clock: the start,
// or where a change of crystal or a jump of the clock put it.
class PartSampleClock {
public:
    // The next slice's moments at `crystalHz`; each call is one slice on.
    SliceMoments NextSliceMoments(std::uint32_t crystalHz);
    // The samples count afresh from where the machine's clock stands.
    void Restart();

private:
    std::uint64_t anchorCycles_ = 0;
    std::uint64_t samples_ = 0;  // samples since the anchor
};

// Runs the machine to each moment in turn and puts the speaker's level
// there into the sample: 128 for P1.2 = 1, 110 for 0.
void StepSliceTo(const SliceMoments& moments, std::span<std::uint8_t, samplesPerSlice> samples);

// The same with the runs split for events from outside: `applyDue` applies
// the events due by the clock now and returns the moment of the next one,
// where the run stops to call it again. A sample at an event's moment does
// not hear it yet.
void StepSliceTo(const SliceMoments& moments, std::span<std::uint8_t, samplesPerSlice> samples,
                 const std::function<std::uint64_t()>& applyDue);

}  // namespace vardek
