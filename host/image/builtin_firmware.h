// The doorbell firmware image built into vardek (empty when the build has
// no firmware). Generated from build/firmware/doorbell.bin.
#pragma once

#include <cstdint>
#include <span>

namespace vardek {

std::span<const std::uint8_t> BuiltInFirmwareImage();

}  // namespace vardek
