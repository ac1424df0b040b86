// Timers 0 and 1, one count per executed instruction.
#include "timers.h"

#include "machine_state.h"

namespace {

using std::uint8_t;

constexpr uint8_t tr0 = 0x10;
constexpr uint8_t tf0 = 0x20;
constexpr uint8_t tr1 = 0x40;
constexpr uint8_t tf1 = 0x80;
constexpr uint8_t counterMode0 = 0x04;  // C/T of timer 0
constexpr uint8_t counterMode1 = 0x40;  // C/T of timer 1

struct TimerBytes {
    uint8_t low;
    uint8_t high;
    uint8_t overflowFlag;
};
constexpr TimerBytes timer0{sfr::TL0, sfr::TH0, tf0};
constexpr TimerBytes timer1{sfr::TL1, sfr::TH1, tf1};

void RaiseFlag(uint8_t flag) { machine.iram[sfr::TCON] |= flag; }

// Modes 0 and 1: TL counts modulo lowModulus, carrying into TH; TH
// wrapping to 0 raises the flag.
void CountWithCarry(const TimerBytes& timer, unsigned lowModulus) {
    uint8_t& low = machine.iram[timer.low];
    low = static_cast<uint8_t>((low + 1u) % lowModulus);
    if (low != 0) return;
    uint8_t& high = machine.iram[timer.high];
    ++high;
    if (high == 0) RaiseFlag(timer.overflowFlag);
}

// Mode 2: TL wrapping to 0 reloads from TH and raises the flag.
void CountWithReload(const TimerBytes& timer) {
    uint8_t& low = machine.iram[timer.low];
    ++low;
    if (low != 0) return;
    low = machine.iram[timer.high];
    RaiseFlag(timer.overflowFlag);
}

void Tick(const TimerBytes& timer, unsigned mode) {
    switch (mode) {
        case 0: CountWithCarry(timer, 32); break;   // 13-bit: TL keeps five bits
        case 1: CountWithCarry(timer, 256); break;  // 16-bit
        case 2: CountWithReload(timer); break;      // 8-bit with reload
        default:                                    // mode 3: the mode-2 step, then the mode-1 step
            CountWithReload(timer);
            CountWithCarry(timer, 256);
            break;
    }
}

}  // namespace

void TickTimers() {
    const uint8_t control = machine.iram[sfr::TCON];
    if ((control & (tr0 | tr1)) == 0) return;  // the usual case when no timer runs
    const uint8_t modes = machine.iram[sfr::TMOD];
    if ((control & tr0) != 0 && (modes & counterMode0) == 0) Tick(timer0, modes & 0x03u);
    if ((control & tr1) != 0 && (modes & counterMode1) == 0) Tick(timer1, (modes >> 4) & 0x03u);
}
