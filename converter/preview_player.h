// Plays a melody preview through the sound card (SDL audio), from a device
// thread that pulls the samples as the card needs them.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "converter/melody_preview.h"

namespace melotab {

class PreviewPlayer {
public:
    PreviewPlayer() = default;
    ~PreviewPlayer();
    PreviewPlayer(const PreviewPlayer&) = delete;
    PreviewPlayer& operator=(const PreviewPlayer&) = delete;

    // Starts `preview` from its beginning, after stopping what played
    // before. Without a sound device to play on, returns why ("no sound
    // device: ...") and plays nothing.
    std::optional<std::string> Play(MelodyPreview preview);

    // Stops at once; nothing after it reaches the device.
    void Stop();

    // From Play until Stop, or until the card has been handed the last sample.
    bool IsPlaying() const;

    // Samples handed to the card so far.
    std::uint64_t Position() const { return position_.load(); }

private:
    static void FillFromDeviceThread(void* player, std::uint8_t* stream, int length);
    void fill(std::uint8_t* stream, int length);

    std::uint32_t device_ = 0;  // SDL's id, 0 while none is open
    // Read and advanced only on the device thread while a device is open.
    std::optional<MelodyPreview> preview_;
    std::atomic<std::uint64_t> position_{0};
    std::atomic<bool> finished_{false};
};

}  // namespace melotab
