// Machine cycles of each opcode on the real part, by opcode byte, from the
// instruction set table: the count behind `cycles` in both models and the
// pace of the part's timers.
#pragma once

#include <array>
#include <cstdint>

#include "core/opcode_info.h"

namespace vardek {

inline constexpr std::array<std::uint8_t, 256> machineCycles = [] {
    std::array<std::uint8_t, 256> cycles{};
    for (std::size_t opcode = 0; opcode < cycles.size(); ++opcode) cycles[opcode] = opcodeInfo[opcode].cycles;
    return cycles;
}();

}  // namespace vardek
