// The docks that watch the speaker pin, Scope and Notes: hidden at start-up,
// shown and hidden from the View menu.
#pragma once

class QMainWindow;
class QMenu;

namespace vardek {

class SliceFeed;

void AddPinDocks(QMainWindow& frame, QMenu& viewMenu, SliceFeed& feed);

}  // namespace vardek
