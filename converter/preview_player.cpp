#include "converter/preview_player.h"

#include <SDL.h>

#include <algorithm>

namespace melotab {

namespace {

// A period of about 23 ms: short enough that Stop is heard at once.
constexpr Uint16 kPeriodSamples = 1024;

}  // namespace

PreviewPlayer::~PreviewPlayer()
{
    Stop();
}

std::optional<std::string> PreviewPlayer::Play(MelodyPreview preview)
{
    Stop();
    // SDL would otherwise take SIGINT and SIGTERM for quit events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return std::string("no sound device: ") + SDL_GetError();
    SDL_AudioSpec wanted{};
    wanted.freq = kPreviewSampleRate;
    wanted.format = AUDIO_U8;
    wanted.channels = 1;
    wanted.samples = kPeriodSamples;
    wanted.callback = FillFromDeviceThread;
    wanted.userdata = this;
    preview_.emplace(std::move(preview));
    position_ = 0;
    finished_ = false;
    // No changes allowed: SDL converts to whatever the card takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device_ == 0) {
        std::string reason = std::string("no sound device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        preview_.reset();
        return reason;
    }
    SDL_PauseAudioDevice(device_, 0);
    return std::nullopt;
}

void PreviewPlayer::Stop()
{
    if (device_ == 0)
        return;
    // Returns once the device thread has left the callback for good.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
    preview_.reset();
    finished_ = true;
}

bool PreviewPlayer::IsPlaying() const
{
    return device_ != 0 && !finished_.load();
}

void PreviewPlayer::FillFromDeviceThread(void* player, std::uint8_t* stream, int length)
{
    static_cast<PreviewPlayer*>(player)->fill(stream, length);
}

void PreviewPlayer::fill(std::uint8_t* stream, int length)
{
    const auto wanted = static_cast<std::size_t>(length);
    const std::size_t rendered = preview_->render(stream, wanted);
    // After the melody the pin idles high.
    std::fill(stream + rendered, stream + wanted, kPinHighSample);
    position_ += rendered;
    if (preview_->atEnd())
        finished_ = true;
}

}  // namespace melotab
