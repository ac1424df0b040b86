#include "host/gui/power_status_pane.h"

#include "core/power.h"
#include "host/run/machine_run.h"

namespace vardek {

namespace {

// Ten looks a second: below any display's rate, and often enough that the
// state seems to change as the firmware changes it.
constexpr int refreshMilliseconds = 100;

}  // namespace

QString PowerStatusText(PowerState state, double averageMilliamps, double seconds) {
    QString text = QString::fromUtf8(PowerStateName(state));
    if (seconds > 0) text += QStringLiteral(", average ") + QString::fromStdString(CurrentText(averageMilliamps));
    return text;
}

PowerStatusPane::PowerStatusPane(const MachineRun& run, QWidget* parent) : QLabel(parent), run_(run) {
    setObjectName(QStringLiteral("powerStatus"));
    Refresh();
    refreshTimer_.setInterval(refreshMilliseconds);
    connect(&refreshTimer_, &QTimer::timeout, this, &PowerStatusPane::Refresh);
    refreshTimer_.start();
}

void PowerStatusPane::Refresh() {
    const MachineSetup& setup = run_.setup();
    const bool part = setup.model == MachineModel::At89c2051;
    if (part) {
        charge_.Count(TimeInEachState(), setup.crystalHz, PartSupplyCurrents(setup.crystalHz, setup.supply));
    } else {
        charge_ = {};
    }
    const QString text =
        part ? PowerStatusText(MachinePowerState(), charge_.AverageMilliamps(), charge_.Seconds()) : QString();
    if (text != this->text()) setText(text);
    if (isHidden() == part) setVisible(part);
}

}  // namespace vardek
