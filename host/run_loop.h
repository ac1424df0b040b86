// The real-time run loop: 20 ms slices of 19,404 steps, P1.2 sampled into
// 882 audio samples per slice, handed to a looping 1,764-sample buffer.
#pragma once

#include <cstdint>

#include "audio_format.h"

class LiveAudio;
class SoundDevice;

// What a slice draws on once, after its steps and before its hand-off.
class RegisterView {
public:
    virtual ~RegisterView() = default;
    virtual void DrawRegisters() = 0;
};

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

void InitAudio();                   // opens the program's sound output, loops silence
void RunSlice(RegisterView& view);  // steps, samples, DrawRegisters, SubmitAudio
void SubmitAudio();                 // waits for the hand-off window, hands over

// True when no sound device could be opened, or it went away: slices are
// paced by the monotonic clock alone and nothing is heard.
bool AudioIsSilent();

// Hand-off windows the live output missed since it started (each costs one
// 40 ms cycle).
std::uint64_t MissedHandOffs();
