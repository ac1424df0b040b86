// The bell button: a pin the keys pull low (P1.7, or P3.2 where the setup
// has moved it) while any key is held, and let go when a key is released.
#pragma once

#include <cstdint>

#include "host/run/machine_setup.h"

namespace vardek {

class SliceFeed;

// The SFR address of the port that holds `pin`: P1 or P3.
std::uint8_t BellPinPort(BellPin pin);

// The pin itself. On the designed machine P1 &= 0x7F and P1 |= 0x80 (P3 &=
// 0xFB and P3 |= 0x04 on P3.2), the port's other bits as they are; on the
// part an outside Low on the pin, and its release.
void PullBellPinLow(BellPin pin);
void LetBellPinGo(BellPin pin);

// The bell button as the keys drive it between slices. A press is seen by
// the firmware for at least one whole slice: a release that comes before
// the press has been held through a slice waits for the end of that slice,
// so a tap shorter than 20 ms still rings.
class BellButton {
public:
    // Pulls the pin that `setup` names as it is at each press, and marks
    // each press in `feed`; both outlive the button.
    BellButton(const MachineSetup& setup, SliceFeed& feed) : setup_(setup), feed_(feed) {}

    void Press();
    void Release();
    // The keyboard has gone to another window, a menu or a dialog: the
    // release of a held key will go there, so the button is let go now,
    // whether or not a slice has seen the press (none runs while paused).
    void KeyboardLost();
    // After each slice's steps: a release that was waiting for it happens now.
    void SliceRan();
    // After a reset set the ports to 0xFF: a key still held keeps the button pressed.
    void MachineReset();

private:
    const MachineSetup& setup_;
    SliceFeed& feed_;
    bool pressed_ = false;
    bool heldThroughASlice_ = false;
    bool releaseWaiting_ = false;
};

}  // namespace vardek
