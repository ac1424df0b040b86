#include "core/power.h"

#include <algorithm>
#include <random>

#include "core/machine.h"
#include "core/run_machine.h"
#include "core/serial_port.h"

namespace vardek {

namespace {

constexpr std::size_t ramBytes = 0x80;  // the part's internal RAM, 0x00-0x7F

bool OnPart() { return machine.model != MachineModel::Designed; }

// What the RST pin does, between runs: the SFRs at their reset values (the
// latches at 1, PCON 0, so neither idle nor power-down), pc 0, the timers
// and the port as reset leaves them; RAM and the clock go on.
void ResetFromPin() {
    SetPartResetSfrs();
    machine.inService = 0;
    machine.pc = 0x0000;
    core_detail::RestartRunState();
    serial_detail::RestartPort();
}

}  // namespace

PowerState MachinePowerState() {
    if (!OnPart()) return PowerState::Running;
    const std::uint8_t control = machine.iram[sfr::PCON];
    if ((control & pcon::PD) != 0) return PowerState::PowerDown;
    if ((control & pcon::IDL) != 0) return PowerState::Idle;
    return PowerState::Running;
}

const char* PowerStateName(PowerState state) {
    switch (state) {
    case PowerState::Running:
        return "running";
    case PowerState::Idle:
        return "idle";
    case PowerState::PowerDown:
        return "power-down";
    }
    return "running";
}

TimeInStates TimeInEachState() {
    if (!OnPart()) return {machine.cycles, 0, 0};
    const std::uint64_t asleep = machine.idleCycles + machine.powerDownCycles;
    return {machine.cycles - std::min(asleep, machine.cycles), machine.idleCycles, machine.powerDownCycles};
}

// The SFRs stay at their reset values while the pin is held, so both edges
// reset the chip.
void HoldResetPin(bool high) {
    if (!OnPart() || high == machine.resetPinHeld) return;
    machine.resetPinHeld = high;
    ResetFromPin();
}

bool ResetPinHeld() { return OnPart() && machine.resetPinHeld; }

void PinReset() {
    if (OnPart()) ResetFromPin();
}

// mt19937_64's sequence is fixed by the language standard, so a seed gives
// the same RAM on every build; each draw fills eight bytes, low byte first.
void FillRamAtPowerOn(PowerOnFill fill) {
    if (!OnPart()) return;
    std::uint8_t* const ram = machine.iram;
    if (fill.kind == PowerOnRam::Zero) {
        std::fill_n(ram, ramBytes, std::uint8_t{0});
        return;
    }
    std::mt19937_64 draws(fill.seed);
    for (std::size_t at = 0; at < ramBytes; at += 8) {
        std::uint64_t bits = draws();
        for (std::size_t k = 0; k < 8; ++k, bits >>= 8) ram[at + k] = static_cast<std::uint8_t>(bits);
    }
}

}  // namespace vardek
