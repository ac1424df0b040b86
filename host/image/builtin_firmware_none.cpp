// The build has no firmware compiler: vardek has no doorbell of its own.
#include "host/image/builtin_firmware.h"

namespace vardek {

std::span<const std::uint8_t> BuiltInFirmwareImage() { return {}; }

}  // namespace vardek
