// Timers 0 and 1: one count per executed instruction.
#pragma once

#include <cstdint>

#include "machine_state.h"

namespace timer_detail {

inline constexpr std::uint8_t TR0 = 0x10;
inline constexpr std::uint8_t TF0 = 0x20;
inline constexpr std::uint8_t TR1 = 0x40;
inline constexpr std::uint8_t TF1 = 0x80;
inline constexpr std::uint8_t counterMode0 = 0x04;  // C/T of timer 0 in TMOD
inline constexpr std::uint8_t counterMode1 = 0x40;  // C/T of timer 1 in TMOD

struct Timer {
    std::uint8_t low;   // TLx
    std::uint8_t high;  // THx
    std::uint8_t flag;  // TFx in TCON
};
inline constexpr Timer timer0{sfr::TL0, sfr::TH0, TF0};
inline constexpr Timer timer1{sfr::TL1, sfr::TH1, TF1};

// Modes 0 and 1: TL counts modulo lowModulus (32 or 256) and carries into
// TH; TH wrapping to 0 raises the flag.
inline void CountWithCarry(const Timer& timer, unsigned lowModulus) {
    std::uint8_t& low = machine.iram[timer.low];
    low = static_cast<std::uint8_t>((low + 1u) % lowModulus);
    if (low != 0) return;
    std::uint8_t& high = machine.iram[timer.high];
    ++high;
    if (high == 0) machine.iram[sfr::TCON] |= timer.flag;
}

// Mode 2: TL wrapping to 0 reloads from TH and raises the flag.
inline void CountWithReload(const Timer& timer) {
    std::uint8_t& low = machine.iram[timer.low];
    ++low;
    if (low != 0) return;
    low = machine.iram[timer.high];
    machine.iram[sfr::TCON] |= timer.flag;
}

inline void Count(const Timer& timer, unsigned mode) {
    switch (mode) {
        case 0: CountWithCarry(timer, 32); break;   // 13-bit: TL keeps five bits
        case 1: CountWithCarry(timer, 256); break;  // 16-bit
        case 2: CountWithReload(timer); break;      // 8-bit with reload
        default:                                    // 3: the mode-2 step, then the mode-1 step
            CountWithReload(timer);
            CountWithCarry(timer, 256);
            break;
    }
}

}  // namespace timer_detail

// Advances each running timer (TRx = 1, C/Tx = 0) by one count in its TMOD
// mode, raising TF0/TF1 on overflow. Never clears a flag. Runs after every
// instruction, hence inline, with a single test when neither timer runs.
inline void TickTimers() {
    using namespace timer_detail;
    const std::uint8_t control = machine.iram[sfr::TCON];
    if ((control & (TR0 | TR1)) == 0) return;
    const std::uint8_t modes = machine.iram[sfr::TMOD];
    // TRx with C/Tx moved onto it: a timer counts when its TR is 1 and C/T 0.
    const unsigned counting = control & ~((modes & counterMode0) << 2 | (modes & counterMode1));
    if ((counting & TR0) != 0) Count(timer0, modes & 0x03u);
    if ((counting & TR1) != 0) Count(timer1, (modes >> 4) & 0x03u);
}
