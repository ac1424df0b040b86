// The AT89C2051's power: idle (PCON.IDL: the CPU stops, the timers, the
// serial port and the interrupts go on) and power-down (PCON.PD: the
// oscillator stops, nothing counts; only a reset ends it), the RST pin and
// the contents of RAM at power-on. On the designed machine PCON is a plain
// byte: these calls change nothing and the state is always "running".
#pragma once

#include <cstdint>

#include "core/machine_state.h"

namespace vardek {

enum class PowerState : std::uint8_t { Running, Idle, PowerDown };
PowerState MachinePowerState();
const char* PowerStateName(PowerState state);  // "running", "idle", "power-down"

// Machine cycles the part spent in each state since the last power-on (held in reset counts as
// running: the oscillator runs). The machine clock
// (MachineClock(), machine.cycles) goes on in power-down and idle as the emulator's time base,
// though in power-down the oscillator stops and nothing counts or runs.
struct TimeInStates {
    std::uint64_t running = 0, idle = 0, powerDown = 0;
};
TimeInStates TimeInEachState();

// The RST pin. While it is held high the chip is in reset (port latches read 1, nothing runs,
// the clock goes on); on release the part starts at 0x0000 with internal RAM kept (a warm reset).
void HoldResetPin(bool high);
bool ResetPinHeld();

// A pin reset (Debug > Reset, the console's reset on the part): SFRs to their reset values,
// pc 0, internal RAM kept, leaves idle and power-down.
void PinReset();

// Power-on (loading an image, start-up): RAM filled with zeros, or with bytes from `seed`.
enum class PowerOnRam : std::uint8_t { Zero, Random };
struct PowerOnFill {
    PowerOnRam kind = PowerOnRam::Zero;
    std::uint64_t seed = 0;
};
void FillRamAtPowerOn(PowerOnFill fill);  // called after InitMachine/LoadImage by the host

// True while the part runs no instruction: idle, powered down or held in
// reset. StepMachine then passes one machine cycle of the sleep; SleepUntil
// moves the clock on in one go.
// Inline: a debugger asks before every step.
inline bool PartAsleep() {
    return machine.model != MachineModel::Designed &&
           ((machine.iram[sfr::PCON] & (pcon::IDL | pcon::PD)) != 0 || machine.resetPinHeld);
}

// What moving a sleeping part on came to.
enum class SleepOutcome : std::uint8_t {
    Awake,       // it was not asleep: nothing was done
    Woken,       // an interrupt ended idle: pc is at its vector, the handler's first instruction next
    Reached,     // the clock is at `moment` and the part still sleeps
    NeverWakes,  // nothing inside the chip can end its sleep: the clock at the last event that came
};

// Idle: the clock goes on, timers, serial port and interrupts with it, to
// the wake-up or `moment`, jumping from one event to the next. Power-down
// and reset: the clock goes to `moment` and nothing else moves. With
// `moment` = sleepForever the part is run only to a wake-up.
inline constexpr std::uint64_t sleepForever = ~std::uint64_t{0};
SleepOutcome SleepUntil(std::uint64_t moment);

}  // namespace vardek
