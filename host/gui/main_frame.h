// The main window: menu bar, dockable toolbar, status bar and the emulator
// view, which fills the rest and holds the keyboard focus.
#pragma once

#include <QMainWindow>
#include <memory>

#include "host/image/firmware_image.h"
#include "host/run/machine_setup.h"
#include "host/app/windowed.h"

class QAction;
class QMenu;
class QToolBar;

namespace vardek {

class CEmulatorView;
class ElidedLabel;
class ImageCommands;
class DebugUi;
class LiveDebugSession;
class LogicDock;
class MachineMenu;
class MachineRun;
class MemoryMapDock;
class ProfileDock;
class SerialDock;

class CMainFrame : public QMainWindow, public WindowHost {
    Q_OBJECT
public:
    // Creates the view first (and with it the running emulator: `run`'s
    // machine, set up for `setup`), then the toolbar and the status bar. The
    // frame is not shown yet. Everything in it runs on `run`, which outlives
    // the frame and all its children. The image's last session (its
    // breakpoints, machine and crystal) comes back, but for the parts of
    // `setup` given.
    CMainFrame(MachineRun& run, const FirmwareImage& image, const MachineSetup& setup = {}, GivenSetup given = {});

    // The running image's session is remembered.
    ~CMainFrame() override;

    CEmulatorView& view() { return *emulatorView; }
    MachineRun& run() { return machineRun; }
    ImageCommands& images() { return *imageCommands; }
    // The debugger of the running machine, and the window's part of it.
    LiveDebugSession& debugSession() override { return *session; }
    // The image and machine as File > Open and the Machine menu would set them.
    std::string StartImage(const FirmwareImage& image, const MachineSetup& setup) override;
    DebugUi& debugUi() { return *debugger; }
    MemoryMapDock& memoryMap() { return *memoryMapDock; }
    ProfileDock& profile() { return *profileDock; }
    LogicDock& logic() { return *logicDock; }
    SerialDock& serialDock() { return *serial; }

signals:
    void aboutRequested();

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    QAction* AddCommand(const QString& text, const char* promptAndTip);
    QSize FirstSize() const;
    void ShowImageMessage(const QString& text);
    // File > Open, Recent Images, a drop: on the machine the image ran on
    // last, with its breakpoints.
    std::string OpenImage(const FirmwareImage& image);
    void RememberSession() const;

    CEmulatorView* emulatorView = nullptr;
    ImageCommands* imageCommands = nullptr;
    ElidedLabel* messagePane = nullptr;
    MachineRun& machineRun;
    std::unique_ptr<LiveDebugSession> session;
    DebugUi* debugger = nullptr;
    MemoryMapDock* memoryMapDock = nullptr;
    ProfileDock* profileDock = nullptr;
    LogicDock* logicDock = nullptr;
    SerialDock* serial = nullptr;
    MachineMenu* machineMenu = nullptr;
    QToolBar* toolBar = nullptr;
    QMenu* viewMenu = nullptr;

    QAction* exitAction = nullptr;
    QAction* undoAction = nullptr;
    QAction* cutAction = nullptr;
    QAction* copyAction = nullptr;
    QAction* pasteAction = nullptr;
    QAction* printAction = nullptr;
    QAction* nextPaneAction = nullptr;
    QAction* prevPaneAction = nullptr;
    QAction* toolbarAction = nullptr;
    QAction* statusBarAction = nullptr;
    QAction* aboutAction = nullptr;
};

}  // namespace vardek
