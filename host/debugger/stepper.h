// How a machine model moves on by one instruction. The debugger runs the
// machine only through this, so that each model (the designed one, which
// ticks the timers once per instruction, or a model of a real part with
// machine cycles and interrupts) plugs in with its own step and clock.
#pragma once

#include <cstdint>
#include <optional>

#include "core/machine.h"
#include "core/run_machine.h"

namespace vardek {

class Stepper {
public:
    virtual ~Stepper() = default;
    // One instruction, and whatever the model does around it (timers,
    // interrupts), against the global `machine`.
    virtual void Step() = 0;
    // The machine was just restarted from its reset values: forget any
    // state of the model's own.
    virtual void Reset() {}
    // Machine cycles since the reset, for models that count them.
    virtual std::optional<std::uint64_t> Cycles() const { return std::nullopt; }
    // The clock the run loop places its samples on: steps on the designed
    // machine, machine cycles on the part.
    virtual std::uint64_t Clock() const { return MachineClock(); }
};

// The machine of the model it was reset for (the designed one, or the
// AT89C2051 with its cycles and interrupts), both counting machine cycles.
// A reset on the part's RST pin leaves the machine clock going on: the
// cycles since the reset count from where it stood.
class MachineStepper final : public Stepper {
public:
    void Step() override { StepMachine(); }
    void Reset() override { cyclesAtReset_ = machine.cycles; }
    std::optional<std::uint64_t> Cycles() const override { return machine.cycles - cyclesAtReset_; }

private:
    std::uint64_t cyclesAtReset_ = 0;
};

}  // namespace vardek
