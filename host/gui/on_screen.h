// Whether a part of the window can be seen, for the docks that draw only
// what can be: one hidden, behind another tab or in a minimized window does
// no work, and is brought up to date when it comes into sight again.
#pragma once

#include <functional>

class QWidget;

namespace vardek {

// `widget` is shown, in front of its tabs, and its window is not minimized.
bool OnScreen(const QWidget& widget);

// Calls `cameIntoSight` soon after `widget` comes into sight again: shown,
// its tab brought to the front, or `frame` (its main window) restored from
// minimized. The watch goes with `widget`.
void WhenShown(QWidget& widget, QWidget& frame, std::function<void()> cameIntoSight);

}  // namespace vardek
