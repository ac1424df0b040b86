#include "host/run/bell_button.h"

#include <cstdint>

#include "core/machine_state.h"
#include "core/pins.h"
#include "core/power.h"
#include "host/run/slice_feed.h"

namespace vardek {

namespace {

std::uint8_t& PortOf(BellPin pin) { return machine.iram[BellPinPort(pin)]; }
std::uint8_t MaskOf(BellPin pin) { return pin == BellPin::P1_7 ? p1::Button : p3::Int0; }
PortPin PortPinOf(BellPin pin) { return pin == BellPin::P1_7 ? PortPin{1, 7} : PortPin{3, 2}; }
bool OnDesignedMachine() { return machine.model == MachineModel::Designed; }

}  // namespace

std::uint8_t BellPinPort(BellPin pin) { return pin == BellPin::P3_2 ? sfr::P3 : sfr::P1; }

// The designed machine's button changes the port byte itself; on the part
// it is the world outside pulling the pin low, so the firmware writing its
// latch does not cancel a press.
void PullBellPinLow(BellPin pin) {
    if (OnDesignedMachine()) {
        PortOf(pin) &= static_cast<std::uint8_t>(~MaskOf(pin));
        LatchWrittenByte(BellPinPort(pin));  // for the pin record
    } else {
        DrivePin(PortPinOf(pin), OutsideDrive::Low);
    }
}

void LetBellPinGo(BellPin pin) {
    if (OnDesignedMachine()) {
        PortOf(pin) |= MaskOf(pin);
        LatchWrittenByte(BellPinPort(pin));
    } else {
        DrivePin(PortPinOf(pin), OutsideDrive::None);
    }
}

void PressBellButton(BellPin pin) {
    if (pin == BellPin::Rst) {
        HoldResetPin(true);
    } else {
        PullBellPinLow(pin);
    }
}

void ReleaseBellButton(BellPin pin) {
    if (pin == BellPin::Rst) {
        HoldResetPin(false);
    } else {
        LetBellPinGo(pin);
    }
}

// A press of a released button is the one that rings: the slice after it
// carries the mark, where the window's note roll starts afresh.
void BellButton::Press() {
    PressBellButton(setup_.button);
    if (!pressed_) {
        heldThroughASlice_ = false;
        feed_.MarkPress();
    }
    pressed_ = true;
    releaseWaiting_ = false;
}

void BellButton::Release() {
    if (pressed_ && !heldThroughASlice_) {
        releaseWaiting_ = true;
        return;
    }
    ReleaseBellButton(setup_.button);
    pressed_ = false;
}

void BellButton::KeyboardLost() {
    if (!pressed_) return;
    releaseWaiting_ = false;
    ReleaseBellButton(setup_.button);
    pressed_ = false;
}

void BellButton::SliceRan() {
    if (!pressed_) return;
    heldThroughASlice_ = true;
    if (releaseWaiting_) {
        releaseWaiting_ = false;
        Release();
    }
}

void BellButton::MachineReset() {
    if (pressed_) PressBellButton(setup_.button);
}

}  // namespace vardek
