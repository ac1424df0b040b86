#include <memory>

#include "host/sound/audio_output.h"
#include "host/sound/live_audio.h"
#include "host/sound/sdl_audio_sink.h"

namespace vardek {

void InitAudio() {
    static SteadyClock clock;
    // Torn down at exit, before the clock, so that the feeding thread ends first.
    static std::unique_ptr<LiveAudio> live;
    if (live) return;  // once per program
    live = std::make_unique<LiveAudio>(clock, OpenSdlAudioSink());
}

}  // namespace vardek
