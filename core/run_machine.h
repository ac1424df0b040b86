// Running the machine of either model: single steps for a debugger and the
// tests, and runs to a moment for the real-time loop. Each call leaves every
// register as the machine would have it at that moment.
//
// The designed machine takes one step per instruction, each followed by one
// timer count; its clock is the step count. The part's clock is its machine
// cycle count: each instruction takes its cycles from the instruction set
// table, the timers count cycles and the interrupts are taken.
//
// A run brings the timers up to date only when something can see them and
// goes through the part's cycles one by one only near an interrupt; the
// result is the same as stepping with StepMachine.
#pragma once

#include <cstdint>
#include <span>

#include "core/instruction_counts.h"
#include "core/machine.h"
#include "core/machine_cycles.h"
#include "core/machine_state.h"
#include "core/timers.h"

namespace vardek {

// Sets the counters, the lazy timers and the SFR watches for `model` (part
// of InitMachine).
void ResetModel(MachineModel model);

namespace core_detail {
// The run's own state (lazy timers, watches pending, the pins last sampled)
// as reset leaves it, the clock going on: part of ResetModel and of a reset
// on the RST pin.
void RestartRunState();
}  // namespace core_detail

// Steps on the designed machine, machine cycles on the part.
std::uint64_t MachineClock();

// One instruction, with its timer count (designed) or its machine cycles
// and any interrupt it lets in (part); on a sleeping part one machine cycle
// of its sleep (PartAsleep, SleepUntil in power.h). Inline for the designed machine, whose
// step a debugger runs millions of times a second.
void StepPartMachine();
inline void StepMachine() {
    if (machine.model != MachineModel::Designed) [[unlikely]] {
        StepPartMachine();
        return;
    }
    if (count_detail::active != nullptr) [[unlikely]]
        count_detail::CountStart(machine.pc);
    const std::uint8_t opcode = machine.code[machine.pc];
    ExecuteOpcode(opcode);
    TickTimers();
    machine.cycles += machineCycles[opcode];
    ++machine.steps;
}

// Runs every instruction that starts before `moment` on the machine clock.
void RunMachineTo(std::uint64_t moment);

// RunMachineTo each moment in turn (ascending), storing the P1 byte after
// each into the same index of `port1`.
void RunMachineSampling(std::span<const std::uint64_t> moments, std::span<std::uint8_t> port1);

}  // namespace vardek
