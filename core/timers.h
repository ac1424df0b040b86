// Timers 0 and 1: one count per executed instruction.
#pragma once

#include <cstdint>

#include "core/machine_state.h"

namespace vardek {

namespace timer_detail {

// The TCON bits, as the machine state names them.
using tcon::TF0;
using tcon::TF1;
using tcon::TR0;
using tcon::TR1;
inline constexpr std::uint8_t counterMode0 = 0x04;  // C/T of timer 0 in TMOD
inline constexpr std::uint8_t counterMode1 = 0x40;  // C/T of timer 1 in TMOD

struct Timer {
    std::uint8_t low;   // TLx
    std::uint8_t high;  // THx
    std::uint8_t flag;  // TFx in TCON
};
inline constexpr Timer timer0{sfr::TL0, sfr::TH0, TF0};
inline constexpr Timer timer1{sfr::TL1, sfr::TH1, TF1};

// TL has wrapped: TH counts, and TH wrapping to 0 raises the flag.
inline void CarryIntoHigh(const Timer& timer) {
    std::uint8_t& high = machine.iram[timer.high];
    ++high;
    if (high == 0) machine.iram[sfr::TCON] |= timer.flag;
}

// TL has wrapped: it reloads from TH and the flag rises.
inline void ReloadLow(const Timer& timer) {
    machine.iram[timer.low] = machine.iram[timer.high];
    machine.iram[sfr::TCON] |= timer.flag;
}

// Modes 0 and 1: TL counts modulo lowModulus (32 or 256) and carries into TH.
inline void CountWithCarry(const Timer& timer, unsigned lowModulus) {
    std::uint8_t& low = machine.iram[timer.low];
    low = static_cast<std::uint8_t>((low + 1u) % lowModulus);
    if (low == 0) CarryIntoHigh(timer);
}

// Mode 2: TL counts and reloads when it wraps.
inline void CountWithReload(const Timer& timer) {
    std::uint8_t& low = machine.iram[timer.low];
    ++low;
    if (low == 0) ReloadLow(timer);
}

inline void Count(const Timer& timer, unsigned mode) {
    // Modes 1 and 2 step TL alike and part only when it wraps, so the tick
    // a running firmware timer takes is one increment and one test.
    if (mode == 1 || mode == 2) [[likely]] {
        std::uint8_t& low = machine.iram[timer.low];
        ++low;
        if (low != 0) [[likely]]
            return;
        if (mode == 1) {
            CarryIntoHigh(timer);  // 16-bit
        } else {
            ReloadLow(timer);  // 8-bit with reload
        }
    } else if (mode == 0) {
        CountWithCarry(timer, 32);  // 13-bit: TL keeps five bits
    } else {                        // 3: the mode-2 step, then the mode-1 step
        CountWithReload(timer);
        CountWithCarry(timer, 256);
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
    // A timer counts when its TR is 1 and its C/T is 0. Timer 0, the one
    // firmware runs most, is laid out on the straight path.
    if ((control & TR0) != 0) [[likely]] {
        if ((modes & counterMode0) == 0) [[likely]]
            Count(timer0, modes & 0x03u);
    }
    if ((control & TR1) != 0) {
        if ((modes & counterMode1) == 0) [[likely]]
            Count(timer1, (modes >> 4) & 0x03u);
    }
}

}  // namespace vardek
