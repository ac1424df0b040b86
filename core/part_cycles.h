// The AT89C2051 cycle by cycle: its timers count each machine cycle, its
// external interrupt pins are sampled each machine cycle, and the interrupt
// flags sampled in one cycle are polled in the next. An interrupt is
// vectored only after the last cycle of an instruction, by a hardware LCALL
// of two cycles. Internal to the core; the run loop uses this for every
// instruction near an interrupt and counts the stretches between lazily.
#pragma once

#include <cstdint>

namespace vardek {

namespace part_detail {

// The interrupt sources in their polling order within a level, as bits:
// IE0, TF0, IE1, TF1, and RI or TI. Bit k is also bit k of IE and IP, and
// source k's vector is 0x0003 + 8k.
inline constexpr int interruptSources = 5;

// The request flags as they stand now, one bit per source.
std::uint8_t InterruptRequests();

// The source an interrupt would be vectored to with `requests` polled, by
// IE, IP and the levels in service; -1 for none.
int ChosenInterrupt(std::uint8_t requests);

// True when the next instruction has to be run cycle by cycle: a request
// could be vectored after it, or the INT pins differ from their last sample.
bool NeedsCycleByCycle();

// The machine cycles of the instruction that has just acted, with the timers
// counted up to its start: each cycle counted and sampled, the poll in its
// last cycle (of the flags sampled in the cycle before; `requestsBefore`
// are those of the cycle before a one-cycle instruction), then the vector.
void PassInstructionCycles(unsigned cycles, std::uint8_t requestsBefore);

// One machine cycle of idle, counted and sampled as an instruction's, then
// the poll of the flags sampled before it; true when it vectored an
// interrupt, which ends idle.
bool PassIdleCycle();

// One instruction on the part, cycle by cycle, the timers up to date before
// and after.
void StepPart();

}  // namespace part_detail

}  // namespace vardek
