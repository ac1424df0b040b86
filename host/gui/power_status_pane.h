// A status bar pane for the AT89C2051's power: the state it is in and the
// average current it has drawn since power-on, "idle, average 1.02 mA".
// Hidden on the designed machine.
#pragma once

#include <QLabel>
#include <QTimer>

#include "host/power/power_meter.h"

namespace vardek {

class MachineRun;

class PowerStatusPane : public QLabel {
    Q_OBJECT
public:
    explicit PowerStatusPane(const MachineRun& run, QWidget* parent = nullptr);

    // Counts the cycles since the last look and shows the text when it
    // changed.
    void Refresh();

private:
    const MachineRun& run_;
    ChargeCounter charge_;
    QTimer refreshTimer_;
};

// The pane's text for `state` and `averageMilliamps` over `seconds`: the
// state alone before any time has passed.
QString PowerStatusText(PowerState state, double averageMilliamps, double seconds);

}  // namespace vardek
