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
class MachineMenu;
class MachineRun;

class CMainFrame : public QMainWindow, public WindowHost {
    Q_OBJECT
public:
    // Creates the view first (and with it the running emulator: `run`'s
    // machine, set up for `setup`), then the toolbar and the status bar. The
    // frame is not shown yet. Everything in it runs on `run`, which outlives
    // the frame and all its children.
    CMainFrame(MachineRun& run, const FirmwareImage& image, const MachineSetup& setup = {});

    ~CMainFrame() override;

    CEmulatorView& view() { return *emulatorView; }
    MachineRun& run() { return machineRun; }
    ImageCommands& images() { return *imageCommands; }
    // The debugger of the running machine, and the window's part of it.
    LiveDebugSession& debugSession() override { return *session; }
    // The image and machine as File > Open and the Machine menu would set them.
    std::string StartImage(const FirmwareImage& image, const MachineSetup& setup) override;
    DebugUi& debugUi() { return *debugger; }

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

    CEmulatorView* emulatorView = nullptr;
    ImageCommands* imageCommands = nullptr;
    ElidedLabel* messagePane = nullptr;
    MachineRun& machineRun;
    std::unique_ptr<LiveDebugSession> session;
    DebugUi* debugger = nullptr;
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
