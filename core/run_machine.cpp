#include "core/run_machine.h"

#include <algorithm>

#include "core/instruction_counts.h"
#include "core/lazy_timers.h"
#include "core/machine.h"
#include "core/machine_cycles.h"
#include "core/part_cycles.h"
#include "core/pin_record.h"
#include "core/pins.h"
#include "core/power.h"
#include "core/serial_port.h"
#include "core/sfr_watch.h"
#include "core/timers.h"

namespace vardek {

using timer_detail::CatchUpTimersTo;
using timer_detail::TimerClock;

namespace {

constexpr std::uint8_t timerCounts[] = {sfr::TL0, sfr::TL1, sfr::TH0, sfr::TH1};
constexpr std::uint8_t timerControls[] = {sfr::TCON, sfr::TMOD};
// What steers the part's interrupts: the flags, the enables, the levels and
// the INT pins.
constexpr std::uint8_t interruptControls[] = {sfr::SCON, sfr::IE, sfr::IP, sfr::P3};
// The serial port's buffer and its rate bit.
constexpr std::uint8_t serialControls[] = {sfr::SBUF, sfr::PCON};

void WatchSfrs(MachineModel model) {
    std::fill(std::begin(machine.sfrWatch), std::end(machine.sfrWatch), std::uint8_t{0});
    machine.sfrWatch[sfr::PSW] = sfrWatchRead | sfrWatchWrite;  // P, stale at full speed
    for (std::uint8_t address : timerCounts) machine.sfrWatch[address] = sfrWatchRead | sfrWatchWrite;
    for (std::uint8_t address : timerControls) machine.sfrWatch[address] = sfrWatchWrite;
    if (model == MachineModel::Designed) return;
    for (std::uint8_t address : interruptControls) machine.sfrWatch[address] = sfrWatchWrite;
    for (std::uint8_t address : serialControls) machine.sfrWatch[address] = sfrWatchWrite;
}

// New plans for the timers from the SFRs as they stand, the counts brought
// up to now and the next overflow found. The first of a run starts the
// lazy count from the timer bytes as they are.
void Reschedule() {
    machine.rescheduleNeeded = false;
    machine.finishPending = false;
    if (machine.model != MachineModel::Designed) serial_detail::CatchUpPortTo(TimerClock());
    timer_detail::PlanTimers();
    LazyTimers& timers = machine.timers;
    if (timers.lagging) {
        CatchUpTimersTo(TimerClock());
    } else {
        timers.countedTo = TimerClock();
        timers.lagging = true;
    }
    timers.overflowAt = timer_detail::NextOverflow();
}

// The designed machine at full speed: steps until the step count reaches
// fastLimit. Each step's timer count is left to the next catch-up; a step
// whose count overflows is the last before the limit, so the flag is
// raised before the next instruction runs. PSW.P is left to be refreshed
// when something reads it (a watched access, the end of the run).
// `counting` counts each instruction's start (instruction_counts.h).
template <bool counting>
void RunDesignedWhileFast() {
    std::uint64_t step = machine.steps;
    std::uint64_t cycles = machine.cycles;
    unsigned pc = machine.pc;
    while (step < machine.fastLimit) {
        const std::uint8_t opcode = machine.code[pc];
        if constexpr (counting) count_detail::CountStart(pc);
        machine.steps = step;  // what a watched access counts the timers to
        pc = machine.pcHandlers[opcode](pc);
        cycles += machineCycles[opcode];
        ++step;
    }
    machine.pc = static_cast<std::uint16_t>(pc);
    machine.steps = step;
    machine.cycles = cycles;
}

template <bool counting>
void RunDesignedTo(std::uint64_t moment) {
    while (machine.steps < moment) {
        machine.fastLimit = std::min(machine.timers.overflowAt, moment);
        RunDesignedWhileFast<counting>();
        if (machine.rescheduleNeeded || machine.steps >= machine.timers.overflowAt) Reschedule();
    }
}

enum class FastStop {
    Reached,       // the moment
    AtLimit,       // the next instruction has to go cycle by cycle
    AfterWatched,  // an instruction wrote a watched SFR and has been finished
};

// An instruction that wrote a watched SFR at full speed: the timers were
// counted to its start before the write; its cycles now pass one by one.
// Nothing could be vectored at its start, so a one-cycle instruction polls
// no request.
void FinishWatchedInstruction(std::uint64_t start, unsigned cycles) {
    machine.finishPending = false;
    machine.cycles = start;
    part_detail::PassInstructionCycles(cycles, 0);
}

// The part at full speed: an instruction whose cycles end at or before
// fastLimit can raise a flag only in its last cycle and let in no
// interrupt, so its cycles are only counted. PSW.P is left stale, as on
// the designed machine. `counting` counts each instruction and its cycles.
template <bool counting>
FastStop RunPartWhileFast(std::uint64_t moment) {
    std::uint64_t cycle = machine.cycles;
    unsigned pc = machine.pc;
    while (cycle < moment) {
        const std::uint8_t opcode = machine.code[pc];
        const unsigned cycles = machineCycles[opcode];
        if (cycle + cycles > machine.fastLimit) {
            machine.pc = static_cast<std::uint16_t>(pc);
            machine.cycles = cycle;
            return FastStop::AtLimit;
        }
        machine.cycles = cycle;  // what a watched access counts the timers to
        if constexpr (counting) count_detail::CountPartInstruction(pc, cycles);
        pc = machine.pcHandlers[opcode](pc);
        ++machine.steps;
        if (machine.finishPending) [[unlikely]] {
            machine.pc = static_cast<std::uint16_t>(pc);
            if (!machine.rescheduleNeeded) {  // only P1's latch was written: it steers no timer
                machine.finishPending = false;
                pin_detail::LatchPortWrites(cycle + cycles);
                cycle += cycles;
                continue;
            }
            FinishWatchedInstruction(cycle, cycles);
            return FastStop::AfterWatched;
        }
        cycle += cycles;
    }
    machine.pc = static_cast<std::uint16_t>(pc);
    machine.cycles = cycle;
    return FastStop::Reached;
}

// A serial port event that no serial interrupt can be vectored on (ES or
// EA clear) may fall inside an instruction run at full speed: the
// instruction acted at its start, before the event, and the catch-up after
// it runs the event at its own cycle. The run stops at the first
// instruction boundary past it instead of going cycle by cycle through it.
bool PortEventsMayBeCrossed() {
    constexpr std::uint8_t serialInterrupt = ie::EA | ie::ES;
    return (machine.iram[sfr::IE] & serialInterrupt) != serialInterrupt;
}

// Idle within a run, the timers planned: cycle by cycle while a request or
// a pin needs it, else straight on to the next overflow or port event, up
// to which no idle cycle can change anything but the counts.
SleepOutcome IdleTo(std::uint64_t moment) {
    while (machine.cycles < moment) {
        const std::uint64_t start = machine.cycles;
        if (part_detail::NeedsCycleByCycle()) {
            const bool woken = part_detail::PassIdleCycle();
            ++machine.idleCycles;
            Reschedule();
            if (woken) return SleepOutcome::Woken;
            continue;
        }
        const std::uint64_t next = std::min(machine.timers.overflowAt, machine.serial.nextEventAt);
        if (next == timer_detail::never && moment == sleepForever) return SleepOutcome::NeverWakes;
        const std::uint64_t to = std::max(std::min(next, moment), start + 1);
        machine.cycles = to;
        machine.idleCycles += to - start;
        Reschedule();
    }
    return SleepOutcome::Reached;
}

// Power-down or reset: the oscillator's count stands still while the clock
// goes on, so everything the timers and the port foresee moves later.
SleepOutcome StandStillTo(std::uint64_t moment, std::uint64_t* stateCycles) {
    if (moment == sleepForever) return SleepOutcome::NeverWakes;
    if (moment <= machine.cycles) return SleepOutcome::Reached;
    const std::uint64_t cycles = moment - machine.cycles;
    machine.cycles = moment;
    LazyTimers& timers = machine.timers;
    timers.countedTo += cycles;
    if (timers.overflowAt != timer_detail::never) timers.overflowAt += cycles;
    serial_detail::DelayPortBy(cycles);
    if (stateCycles != nullptr) *stateCycles += cycles;
    return SleepOutcome::Reached;
}

void SleepOneCycle() {
    if (machine.resetPinHeld) {
        StandStillTo(machine.cycles + 1, nullptr);
    } else if ((machine.iram[sfr::PCON] & pcon::PD) != 0) {
        StandStillTo(machine.cycles + 1, &machine.powerDownCycles);
    } else {
        part_detail::PassIdleCycle();
        ++machine.idleCycles;
    }
}

SleepOutcome SleepPartTo(std::uint64_t moment) {
    if (machine.resetPinHeld) return StandStillTo(moment, nullptr);
    if ((machine.iram[sfr::PCON] & pcon::PD) != 0) return StandStillTo(moment, &machine.powerDownCycles);
    return IdleTo(moment);
}

// Full speed lasts up to the next overflow: a flag raised in an
// instruction's last cycle is polled only after the next instruction, and
// the catch-up after it raises the flag before that one starts.
template <bool counting>
void RunPartTo(std::uint64_t moment) {
    while (machine.cycles < moment) {
        if (PartAsleep()) [[unlikely]] {
            if (SleepPartTo(moment) != SleepOutcome::Woken) return;
            continue;
        }
        std::uint64_t limit = std::min(machine.timers.overflowAt, machine.pins.comparatorAt);
        std::uint64_t until = moment;
        if (const std::uint64_t portEventAt = machine.serial.nextEventAt; portEventAt != timer_detail::never) {
            if (PortEventsMayBeCrossed()) {
                until = std::min(until, portEventAt);
            } else {
                limit = std::min(limit, portEventAt);
            }
        }
        machine.fastLimit = part_detail::NeedsCycleByCycle() ? 0 : limit;
        switch (RunPartWhileFast<counting>(until)) {
        case FastStop::Reached:
            if (machine.cycles >= moment) return;
            // Past a port event, short of the next overflow: nothing that
            // steers the timers or the port has changed, and their plans hold.
            if (machine.cycles < machine.timers.overflowAt) {
                serial_detail::RunPortEventsTo(machine.cycles);
                continue;
            }
            break;
        case FastStop::AtLimit:
            part_detail::StepPart();
            break;
        case FastStop::AfterWatched:
            break;
        }
        Reschedule();
    }
}

template <bool counting>
void RunTo(std::uint64_t moment) {
    if (machine.model == MachineModel::Designed) {
        RunDesignedTo<counting>(moment);
    } else {
        RunPartTo<counting>(moment);
    }
}

// The run to each sample moment in turn, P1 read at each. Each kind in a
// function of its own: inlined together, the loops that count would take
// registers from those that do not.
template <bool counting>
[[gnu::noinline]] void RunSampling(std::span<const std::uint64_t> moments, std::span<std::uint8_t> port1) {
    for (std::size_t k = 0; k < moments.size() && k < port1.size(); ++k) {
        RunTo<counting>(moments[k]);
        port1[k] = machine.iram[sfr::P1];
    }
}

}  // namespace

namespace core_detail {

void OnWatchedRead(std::uint8_t address) {
    if (address == sfr::PSW) {
        RefreshParity();
        return;
    }
    CatchUpTimersTo(TimerClock());
}

// A write to PSW may be a read-modify-write of P; nothing else follows it.
// A port's latch is what the instruction changes; P1 steers nothing else.
void OnWatchedWrite(std::uint8_t address) {
    if ((machine.sfrWatch[address] & sfrWatchRecord) != 0) {
        pin_record_detail::BeforeDesignedPortWrite();
        return;
    }
    if (address == sfr::PSW) {
        RefreshParity();
        return;
    }
    if ((machine.sfrWatch[address] & sfrWatchLatch) != 0) {
        pin_detail::BeforeLatchWrite(address);
        machine.finishPending = true;
        if (address == sfr::P1) return;
    }
    CatchUpTimersTo(TimerClock());
    machine.rescheduleNeeded = true;
    machine.fastLimit = 0;
    if (machine.model == MachineModel::Designed) return;
    serial_detail::BeforePortWrite(address);
    machine.finishPending = true;
    if (address == sfr::IE || address == sfr::IP) machine.interruptHold = true;
}

void OnReturnFromInterrupt() {
    CatchUpTimersTo(TimerClock());
    machine.rescheduleNeeded = true;
    machine.fastLimit = 0;
    machine.finishPending = true;
    machine.interruptHold = true;
}

std::uint8_t& IndirectAbove7F(std::uint8_t address, bool write) {
    if (machine.model == MachineModel::At89c2051) {
        machine.voidByte = 0xFF;
        return machine.voidByte;
    }
    if (write) {
        BeforeWrite(address);
    } else {
        BeforeRead(address);
    }
    return machine.iram[address];
}

}  // namespace core_detail

void ResetModel(MachineModel model) {
    BeforeMachineRestart();
    machine.model = model;
    machine.steps = 0;
    machine.cycles = 0;
    machine.idleCycles = 0;
    machine.powerDownCycles = 0;
    machine.resetPinHeld = false;
    WatchSfrs(model);
    pin_record_detail::WatchPorts();
    pin_detail::ResetPins();
    core_detail::RestartRunState();
    serial_detail::ResetPort();
}

void core_detail::RestartRunState() {
    machine.timers = LazyTimers{};
    machine.timers.countedTo = TimerClock();
    machine.timer1Overflows = 0;
    machine.fastLimit = 0;
    machine.rescheduleNeeded = false;
    machine.finishPending = false;
    machine.interruptHold = false;
    machine.lastPins = machine.iram[sfr::P3];
    machine.voidByte = 0xFF;
}

std::uint64_t MachineClock() { return TimerClock(); }

// A sleeping part has no instruction to run: its step is one machine cycle
// of the sleep, the reference its runs jump by.
void StepPartMachine() {
    if (PartAsleep()) [[unlikely]] {
        SleepOneCycle();
        return;
    }
    part_detail::StepPart();
    machine.finishPending = false;
}

namespace {

// What a run at full speed leaves for the observer to see brought up to date.
void FinishRun() {
    if (machine.model != MachineModel::Designed) {
        serial_detail::CatchUpPortTo(TimerClock());
        pin_detail::PassPinEventsTo(TimerClock());
    }
    CatchUpTimersTo(TimerClock());
    machine.timers.lagging = false;
    RefreshParity();
}

}  // namespace

// The loops that count are chosen here, once per run, so that a run with
// counting off tests nothing per instruction, nor per sample moment.
void RunMachineTo(std::uint64_t moment) {
    Reschedule();
    Counting() ? RunTo<true>(moment) : RunTo<false>(moment);
    FinishRun();
}

void RunMachineSampling(std::span<const std::uint64_t> moments, std::span<std::uint8_t> port1) {
    Reschedule();
    Counting() ? RunSampling<true>(moments, port1) : RunSampling<false>(moments, port1);
    FinishRun();
}

SleepOutcome SleepUntil(std::uint64_t moment) {
    if (!PartAsleep()) return SleepOutcome::Awake;
    Reschedule();
    const SleepOutcome outcome = SleepPartTo(moment);
    FinishRun();
    return outcome;
}

}  // namespace vardek
