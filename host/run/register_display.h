// What the emulator's view shows: TL0, TH0, TCON and P1. No drawing here:
// the window paints these rows as they stand.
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

}  // namespace vardek
