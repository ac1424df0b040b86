// Bit addresses: 0x00-0x7F are the bits of RAM bytes 0x20-0x2F, 0x80-0xFF
// the bits of the SFR bytes whose address is a multiple of 8.
#pragma once

#include <cstdint>

namespace vardek {

// Sets machine.bitByte and machine.bitMask for the bit address.
void DecodeBitAddress(std::uint8_t bitAddress);

}  // namespace vardek
