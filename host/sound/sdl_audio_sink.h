// The sound card, through SDL's audio queue (no callback of ours runs on
// SDL's thread).
#pragma once

#include <memory>

#include "host/sound/sound_device.h"

namespace vardek {

// Opens the default output for unsigned 8-bit mono 44,100 Hz and starts it
// playing a short lead of silence; nothing when no device will open.
std::unique_ptr<AudioSink> OpenSdlAudioSink();

}  // namespace vardek
