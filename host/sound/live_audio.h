// The live sound output and the pacing of slices against it: the sound
// device, the slices' render buffer, and the hand-off windows that slices
// missed, counted over time so that the window can show them.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/sound/audio_format.h"
#include "host/sound/sound_device.h"

namespace vardek {

// Missed hand-off windows by when they happened, in samples played: each
// one is 40 ms of the loop heard again.
class GlitchLog {
public:
    void Record(std::uint64_t missed, std::uint64_t atPlayed);
    std::uint64_t total() const { return total_; }
    // Those of the minute of sound before `nowPlayed`; older ones are dropped.
    std::uint64_t InLastMinute(std::uint64_t nowPlayed);

private:
    struct Entry {
        std::uint64_t atPlayed;
        std::uint64_t missed;
    };
    std::deque<Entry> recent_;
    std::uint64_t total_ = 0;
};

class LiveAudio {
public:
    static constexpr std::size_t renderBufferBytes = 20000;
    // One level in 1.5 ms: the 18 levels from low to the zero level in 26 ms.
    static constexpr std::uint64_t fadeStepSamples = 64;

    // Starts the device looping silence and makes the `audio` record refer
    // to this output (its renderBuffer, device and live) until it is gone.
    LiveAudio(Clock& clock, std::unique_ptr<AudioSink> sink);
    ~LiveAudio();
    LiveAudio(const LiveAudio&) = delete;
    LiveAudio& operator=(const LiveAudio&) = delete;

    // Notes where the device stands as a slice begins.
    void SliceStarting();
    // Waits for the half's window, counts the windows the slice came late
    // by, and hands the whole loop to the device.
    void HandOff(bool firstHalf, std::span<const std::uint8_t, loopSamples> loop);

    // The emulation stands still: the device holds the level it played
    // last (no step, so no click), and the slice under way, if any, is
    // forgotten, so the pause counts as no missed window.
    void Pause();
    // While paused: one step of the held level towards the zero level (128)
    // every fadeStepSamples played. False once it is there.
    bool FadeTowardsSilence();
    // Real time again from the present position: the render buffer holds
    // what the device holds (so the half a slice does not render hands over
    // nothing stale), and the next slice renders the half whose window is
    // open now, or opens first.
    void Resume();
    bool paused() const { return paused_; }

    SoundDevice& device() { return device_; }
    GlitchLog& glitches() { return glitches_; }

private:
    SoundDevice device_;
    std::array<std::uint8_t, renderBufferBytes> renderBuffer_{};
    std::optional<std::uint64_t> sliceStartedAt_;
    GlitchLog glitches_;
    bool paused_ = false;
    std::uint8_t heldLevel_ = 128;
    std::uint64_t heldSince_ = 0;  // in played samples
};

// The status bar's word on the sound while there is one to say: the device
// gone, or glitches in the last minute; empty otherwise.
std::string SoundStatusText(LiveAudio& live);

// The line printed on exit for a run with `glitches` missed windows; empty
// for none.
std::string GlitchSummary(std::uint64_t glitches);

}  // namespace vardek
