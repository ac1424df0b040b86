// The four memory spaces a debugger shows and edits, by the addresses the
// firmware uses: internal RAM 0x00-0x7F, the SFR bytes 0x80-0xFF (both in
// `machine.iram`), external RAM and program memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/machine_state.h"

namespace vardek {

enum class MemorySpace { Iram, Sfr, Xram, Code };

struct MemorySpaceInfo {
    std::string_view name;  // "iram", "sfr", "xram", "code"
    std::uint32_t first;
    std::uint32_t last;
    int addressDigits;  // hex digits an address is shown with
};

constexpr MemorySpaceInfo InfoOf(MemorySpace space) {
    switch (space) {
    case MemorySpace::Iram:
        return {"iram", 0x00, 0x7F, 2};
    case MemorySpace::Sfr:
        return {"sfr", 0x80, 0xFF, 2};
    case MemorySpace::Xram:
        return {"xram", 0x0000, 0xFFFF, 4};
    case MemorySpace::Code:
        break;
    }
    return {"code", 0x0000, 0xFFFF, 4};
}

inline constexpr MemorySpace allMemorySpaces[] = {MemorySpace::Iram, MemorySpace::Sfr, MemorySpace::Xram,
                                                  MemorySpace::Code};

inline std::optional<MemorySpace> MemorySpaceNamed(std::string_view name) {
    for (MemorySpace space : allMemorySpaces)
        if (InfoOf(space).name == name) return space;
    return std::nullopt;
}

// The byte at `address`, which must lie inside the space.
inline std::uint8_t& ByteOf(MemorySpace space, std::uint32_t address) {
    switch (space) {
    case MemorySpace::Iram:
    case MemorySpace::Sfr:
        return machine.iram[address & 0xFF];
    case MemorySpace::Xram:
        return machine.xram[address & 0xFFFF];
    case MemorySpace::Code:
        break;
    }
    return machine.code[address & 0xFFFF];
}

}  // namespace vardek
