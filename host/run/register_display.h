// What the emulator's view shows, TL0, TH0, TCON and P1, and the bell button
// on P1.7. No drawing here: the window paints these rows as they stand.
#pragma once

#include <array>
#include <string>

namespace vardek {

struct TextPoint {
    int x;
    int y;
    bool operator==(const TextPoint&) const = default;
};

// One row: the label text with its top-left corner, then the value.
struct RegisterRow {
    std::string label;
    TextPoint labelAt;
    std::string value;
    TextPoint valueAt;
};

// The four rows for the machine's present register values: TL0 and TH0 in
// decimal, TCON and P1 in lower-case hexadecimal, no leading zeros.
std::array<RegisterRow, 4> RegisterRows();

// Any key held pulls the bell pin low (P1.7, or P3.2 where the running
// setup has moved it); any key released lets it go high again.
void PressButton();    // P1 &= 0x7F
void ReleaseButton();  // P1 |= 0x80

// The bell button as the keys drive it between slices. A press is seen by
// the firmware for at least one whole slice: a release that comes before
// the press has been held through a slice waits for the end of that slice,
// so a tap shorter than 20 ms still rings.
class BellButton {
public:
    void Press();
    void Release();
    // After each slice's steps: a release that was waiting for it happens now.
    void SliceRan();
    // After a reset set P1 to 0xFF: a key still held keeps the button pressed.
    void MachineReset();

private:
    bool pressed_ = false;
    bool heldThroughASlice_ = false;
    bool releaseWaiting_ = false;
};

// The program's button: the view's key handlers and RunSlice share it.
extern BellButton bellButton;

}  // namespace vardek
