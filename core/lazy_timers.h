// The timer unit counted lazily: instead of a tick after every step (or
// every machine cycle on the part), the counters are brought up to date in
// one go when something can see them, from a plan of how each one advances
// while TCON, TMOD and the gate pins stay as they are. Internal to the core.
#pragma once

#include <cstdint>
#include <limits>

#include "core/machine_state.h"

namespace vardek {

namespace timer_detail {

inline constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

// The clock the timers count: steps on the designed machine, machine
// cycles on the part.
inline std::uint64_t TimerClock() { return machine.model == MachineModel::Designed ? machine.steps : machine.cycles; }

// How the counters advance from now on, from TCON, TMOD and P3 as they
// stand, by the rules of the machine's model.
void PlanTimers();

// Advances every planned counter to `now` on the timer clock, raising the
// flags of the overflows on the way; nothing outside a run at full speed.
void CatchUpTimersTo(std::uint64_t now);

// The timer clock at which the next overflow flag rises, `never` when no
// planned counter raises one.
std::uint64_t NextOverflow();

// The part's timers over one machine cycle, one count at a time: the
// reference the lazy counting keeps to.
void CountPartCycle();

// One count of each timer in counter mode whose input (p3::T0, p3::T1) is
// in `fell`: the pin was sampled high in one machine cycle and low in the
// next.
void CountInputEdges(std::uint8_t fell);

// The machine cycle by which the `overflows`-th overflow of timer 1 from
// now has happened, with TCON, TMOD and the pins as they stand and the
// timers counted to now; `never` while timer 1 stands still.
std::uint64_t Timer1OverflowAt(std::uint64_t overflows);

// Machine cycles from one overflow of timer 1 to the next on the part, as
// TMOD, TCON, TH1 and the pins stand (a reload by the firmware aside);
// `never` while it stands still.
std::uint64_t Timer1OverflowPeriod();

}  // namespace timer_detail

}  // namespace vardek
