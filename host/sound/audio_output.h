// The host's audio state, the one record the live sound output and the run
// loop share, and the program's sound output that fills it in.
#pragma once

#include <cstdint>

#include "host/sound/audio_format.h"

namespace vardek {

class LiveAudio;
class SoundDevice;

// The host's audio state; one instance for the life of the program. The
// live output (InitAudio's, or a test's own LiveAudio) fills in
// renderBuffer, device and live while it exists.
struct AudioOutput {
    std::int32_t sampleRate = loopSampleRate;
    std::int32_t samplesPerHalf = samplesPerSlice;  // sampleRate / 50 = 882
    std::uint8_t* renderBuffer = nullptr;           // 20,000 bytes
    bool firstHalf = true;                          // the first slice renders the second half
    SoundDevice* device = nullptr;
    LiveAudio* live = nullptr;  // the pacing of the slices against the device
};
extern AudioOutput audio;

// Opens the program's sound output (SDL's device, or silence paced by the
// clock without one) and loops silence; once per program.
void InitAudio();

}  // namespace vardek
