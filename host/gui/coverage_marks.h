// How the Source and Disassembly docks mark which code ran: the colours,
// readable on the light theme under the breakpoint and current-line marks,
// and the words of a count on hover.
#pragma once

#include <QColor>
#include <QString>
#include <cstdint>

namespace vardek::coverage_marks {

inline const QColor ranColour(40, 150, 60);
inline const QColor notRunColour(210, 60, 70);
// The margin's tint behind a line's number, pale enough for the dot and
// the digits to stand out.
inline const QColor ranTint(222, 242, 226);
inline const QColor notRunTint(250, 226, 228);

// "ran 1,234 times", "ran 1 time" or "never ran".
QString RanText(std::uint64_t times);

}  // namespace vardek::coverage_marks
