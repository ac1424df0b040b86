// The build has no firmware compiler: vardek has no doorbell of its own.
#include "builtin_firmware.h"

std::span<const std::uint8_t> BuiltInFirmwareImage() { return {}; }
