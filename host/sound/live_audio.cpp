#include "host/sound/live_audio.h"

#include "host/sound/hand_off.h"
#include "host/sound/audio_output.h"

namespace vardek {

namespace {

constexpr std::uint64_t minuteOfSamples = 60ull * loopSampleRate;

std::string Times(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

void GlitchLog::Record(std::uint64_t missed, std::uint64_t atPlayed) {
    if (missed == 0) return;
    total_ += missed;
    recent_.push_back({atPlayed, missed});
}

std::uint64_t GlitchLog::InLastMinute(std::uint64_t nowPlayed) {
    while (!recent_.empty() && recent_.front().atPlayed + minuteOfSamples <= nowPlayed) recent_.pop_front();
    std::uint64_t count = 0;
    for (const Entry& entry : recent_) count += entry.missed;
    return count;
}

LiveAudio::LiveAudio(Clock& clock, std::unique_ptr<AudioSink> sink) : device_(clock, std::move(sink)) {
    renderBuffer_.fill(speakerHighSample);
    device_.Write(std::span<const std::uint8_t, loopSamples>(renderBuffer_.data(), loopSamples));
    audio.renderBuffer = renderBuffer_.data();
    audio.firstHalf = true;
    audio.device = &device_;
    audio.live = this;
}

LiveAudio::~LiveAudio() {
    if (audio.live != this) return;
    audio.renderBuffer = nullptr;
    audio.device = nullptr;
    audio.live = nullptr;
}

void LiveAudio::SliceStarting() { sliceStartedAt_ = device_.PlayedSamples(); }

void LiveAudio::HandOff(bool firstHalf, std::span<const std::uint8_t, loopSamples> loop) {
    const std::uint64_t handOff = WaitForHandOffWindow(device_, firstHalf);
    if (sliceStartedAt_) glitches_.Record(MissedWindows(firstHalf, *sliceStartedAt_, handOff), handOff);
    sliceStartedAt_.reset();
    device_.Write(loop);
}

void LiveAudio::Pause() {
    if (paused_) return;
    paused_ = true;
    sliceStartedAt_.reset();
    heldLevel_ = device_.HoldLastLevel();
    heldSince_ = device_.PlayedSamples();
}

// A loop of one level is silent however often it repeats; a step of one
// level from the last is too small to hear.
bool LiveAudio::FadeTowardsSilence() {
    if (!paused_ || heldLevel_ == speakerHighSample) return false;
    const std::uint64_t played = device_.PlayedSamples();
    if (played - heldSince_ < fadeStepSamples) return true;
    heldLevel_ += heldLevel_ < speakerHighSample ? 1 : -1;
    heldSince_ = played;
    std::array<std::uint8_t, loopSamples> level;
    level.fill(heldLevel_);
    device_.Write(level);
    return heldLevel_ != speakerHighSample;
}

void LiveAudio::Resume() {
    if (!paused_) return;
    paused_ = false;
    renderBuffer_.fill(heldLevel_);
    // Every slice begins by turning the half over.
    const bool secondHalfWindowOpen = !HandOffMustWait(false, device_.PlayPosition());
    audio.firstHalf = secondHalfWindowOpen;
}

std::string SoundStatusText(LiveAudio& live) {
    if (live.device().SinkLost()) return "Sound device lost: running silent";
    const std::uint64_t glitches = live.glitches().InLastMinute(live.device().PlayedSamples());
    if (glitches == 0) return {};
    return "Sound: " + Times(glitches, "glitch", "glitches") + " in the last minute";
}

std::string GlitchSummary(std::uint64_t glitches) {
    if (glitches == 0) return {};
    return "vardek: the sound glitched " + Times(glitches, "time", "times") +
           " in this run (each time a slice came too late and 40 ms of sound repeated).";
}

}  // namespace vardek
