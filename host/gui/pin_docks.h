// The docks that watch the pins: Scope and Notes the speaker pin, Serial
// the serial port's. Hidden at start-up, shown and hidden from the View
// menu; Serial also shows itself at the first byte the firmware sends.
#pragma once

class QMainWindow;
class QMenu;

namespace vardek {

class MachineRun;
class SerialDock;

// The docks follow the slices of `run`'s feed; the Serial dock is returned
// for what else has news of the port.
SerialDock* AddPinDocks(QMainWindow& frame, QMenu& viewMenu, MachineRun& run);

}  // namespace vardek
