#include "host/sound/audio_output.h"

namespace vardek {

AudioOutput audio;

}  // namespace vardek
