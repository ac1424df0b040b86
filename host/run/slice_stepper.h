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
#include <span>

#include "host/sound/audio_format.h"
#include "host/run/machine_setup.h"

namespace vardek {

inline constexpr int stepsPerSlice = 19404;
inline constexpr int stepsPerSample = 22;
static_assert(samplesPerSlice * stepsPerSample == stepsPerSlice);

// The sample for the speaker pin as it is now.
std::uint8_t SpeakerSample();

// 128 for P1.2 = 1, 110 for 0.
void StepSlice(std::span<std::uint8_t, samplesPerSlice> samples);

// The moments of the next slice's samples on the machine clock (steps on the
// designed machine, machine cycles on the part): sample k is the speaker
// level once every instruction that starts before moment k has run. Each
// call is one slice further on; StepSlice takes its moments from here, and
// so does a slice run some other way (through the debugger).
using SliceMoments = std::array<std::uint64_t, samplesPerSlice>;
SliceMoments NextSliceMoments();

// The machine as the program starts it: all zero, then reset for
// `setup`'s model, `image` in program memory from address 0 and pc = 0. The
// image must fit the model (ImageRefusal in machine.h).
void StartMachine(std::span<const std::uint8_t> image, const MachineSetup& setup = {});

// The setup the machine runs with.
const MachineSetup& RunningSetup();

// The part's crystal from the next slice on; the firmware runs on.
void ChangeCrystal(std::uint32_t crystalHz);

// The pin the bell button pulls low from now on; a held button is let go.
void ChangeBellPin(BellPin pin);

}  // namespace vardek
