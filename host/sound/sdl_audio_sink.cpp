#include "host/sound/sdl_audio_sink.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace vardek {

namespace {

// What SDL is asked to pull per period; the queue target is a few of these.
constexpr Uint16 periodSamples = 512;
// Beyond this many targets the card has stopped taking data: drop the
// backlog instead of letting the delay grow.
constexpr std::int64_t maxQueuedTargets = 8;

bool Queue(SDL_AudioDeviceID device, std::span<const std::uint8_t> samples) {
    return SDL_QueueAudio(device, samples.data(), static_cast<Uint32>(samples.size())) == 0;
}

// A device whose card went away (unplugged, sound server gone) is stopped
// for good; its queue then looks empty but is never played.
bool IsPlaying(SDL_AudioDeviceID device) { return SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_PLAYING; }

class SdlAudioSink final : public AudioSink {
public:
    SdlAudioSink(SDL_AudioDeviceID device, std::int64_t target) : device_(device), target_(target) {}
    ~SdlAudioSink() override {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool Play(std::span<const std::uint8_t> samples) override {
        if (!IsPlaying(device_)) return false;
        if (SDL_GetQueuedAudioSize(device_) > static_cast<Uint32>(maxQueuedTargets * target_)) {
            SDL_ClearQueuedAudio(device_);
        }
        return Queue(device_, samples);
    }

    std::optional<QueueLevel> Level() override {
        if (!IsPlaying(device_)) return std::nullopt;
        return QueueLevel{static_cast<std::int64_t>(SDL_GetQueuedAudioSize(device_)), target_};
    }

private:
    SDL_AudioDeviceID device_;
    std::int64_t target_;
};

}  // namespace

std::unique_ptr<AudioSink> OpenSdlAudioSink() {
    // SDL would otherwise turn SIGINT and SIGTERM into quit events that
    // nothing here reads, and Ctrl+C would no longer stop the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    SDL_AudioSpec wanted{};
    wanted.freq = loopSampleRate;
    wanted.format = AUDIO_U8;
    wanted.channels = 1;
    wanted.samples = periodSamples;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the card really takes.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // A short lead of silence, so that the first samples find the card running.
    const std::int64_t target = std::max<std::int64_t>(loopSamples, 4 * std::int64_t{obtained.samples});
    const std::vector<std::uint8_t> silence(static_cast<std::size_t>(target), 128);
    auto sink = std::make_unique<SdlAudioSink>(device, target);
    if (!Queue(device, silence)) return nullptr;
    SDL_PauseAudioDevice(device, 0);
    if (!IsPlaying(device)) return nullptr;
    return sink;
}

}  // namespace vardek
