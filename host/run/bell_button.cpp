#include "host/run/bell_button.h"

#include <cstdint>

#include "core/machine_state.h"
#include "core/pins.h"
#include "host/run/slice_feed.h"

namespace vardek {

namespace {

std::uint8_t& PortOf(BellPin pin) { return machine.iram[BellPinPort(pin)]; }
std::uint8_t MaskOf(BellPin pin) { return pin == BellPin::P1_7 ? p1::Button : p3::Int0; }
PortPin PortPinOf(BellPin pin) { return pin == BellPin::P1_7 ? PortPin{1, 7} : PortPin{3, 2}; }
bool OnDesignedMachine() { return machine.model == MachineModel::Designed; }

}  // namespace

std::uint8_t BellPinPort(BellPin pin) { return pin == BellPin::P1_7 ? sfr::P1 : sfr::P3; }

// The designed machine's button changes the port byte itself; on the part
// it is the world outside pulling the pin low, so the firmware writing its
// latch does not cancel a press.
void PullBellPinLow(BellPin pin) {
    if (OnDesignedMachine()) {
        PortOf(pin) &= static_cast<std::uint8_t>(~MaskOf(pin));
    } else {
        DrivePin(PortPinOf(pin), OutsideDrive::Low);
    }
}

void LetBellPinGo(BellPin pin) {
    if (OnDesignedMachine()) {
        PortOf(pin) |= MaskOf(pin);
    } else {
        DrivePin(PortPinOf(pin), OutsideDrive::None);
    }
}

// A press of a released button is the one that rings: the slice after it
// carries the mark, where the window's note roll starts afresh.
void BellButton::Press() {
    PullBellPinLow(setup_.button);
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
    LetBellPinGo(setup_.button);
    pressed_ = false;
}

void BellButton::KeyboardLost() {
    if (!pressed_) return;
    releaseWaiting_ = false;
    LetBellPinGo(setup_.button);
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
    if (pressed_) PullBellPinLow(setup_.button);
}

}  // namespace vardek
