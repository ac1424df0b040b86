// The Machine menu: which machine runs the firmware (a switch resets it
// with the image it runs), the AT89C2051's crystal and the pin the bell
// button pulls low (or, on the part, its reset pin); and the status bar pane that names the machine and its
// crystal.
#pragma once

#include <QLabel>
#include <QObject>

#include "host/run/machine_setup.h"

class QAction;
class QActionGroup;
class QMenu;

namespace vardek {

class LiveDebugSession;
class MachineRun;

class MachineMenu : public QObject {
    Q_OBJECT
public:
    // Fills `menu` for `run`, whose debugger is `session`'s; `dialogParent`
    // is where a refusal is shown. All three outlive the menu.
    MachineMenu(QMenu& menu, MachineRun& run, LiveDebugSession& session, QWidget& dialogParent);

    // The machine was set up anew elsewhere (a debug adapter's launch).
    void ShowRunningSetup() {
        ShowSetup();
        emit setupChanged();
    }

signals:
    void setupChanged();
    // The bell's keys hold another pin; the machine runs on.
    void bellPinChanged();

private:
    void ChooseModel(MachineModel model);
    void ChooseCrystal(std::uint32_t crystalHz);
    void ChoosePin(BellPin pin);
    // The checks and the enabled crystals as the running setup has them.
    void ShowSetup();

    MachineRun& run_;
    LiveDebugSession& session_;
    QWidget& dialogParent_;
    QAction* designedAction_ = nullptr;
    QAction* partAction_ = nullptr;
    QActionGroup* crystals_ = nullptr;
    QAction* p17Action_ = nullptr;
    QAction* p32Action_ = nullptr;
    QAction* rstAction_ = nullptr;
};

// "Designed machine" or "AT89C2051, 12 MHz".
class MachinePane : public QLabel {
    Q_OBJECT
public:
    explicit MachinePane(const MachineRun& run, QWidget* parent = nullptr);
    void Refresh();

private:
    const MachineRun& run_;
};

}  // namespace vardek
