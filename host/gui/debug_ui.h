// The window's debugger: the Debug menu and toolbar, the eight debug docks and
// their View menu items, over the frame's live debug session. The docks and
// the toolbar stay hidden until the Debug menu or a dock is first used.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <vector>

#include "host/gui/debug_panes.h"
#include "host/gui/pins_pane.h"

class QAction;
class QDockWidget;
class QLabel;
class QMainWindow;
class QMenu;
class QToolBar;

namespace vardek {

class CEmulatorView;
class LayoutSwitch;
class LiveDebugSession;
struct StopEvent;

class DebugUi : public QObject {
    Q_OBJECT
public:
    // Adds the Debug menu before Help, the toolbar and the docks (hidden),
    // and the View menu items that show each.
    DebugUi(QMainWindow& frame, CEmulatorView& view, LiveDebugSession& session);
    // The marks' share of counting ends with the window.
    ~DebugUi() override;

    // One idle turn of the run loop; the window shows a stop at once.
    void Turn();

    QAction* continueAction = nullptr;
    QAction* pauseAction = nullptr;
    QAction* stepIntoAction = nullptr;
    QAction* stepOverAction = nullptr;
    QAction* stepOutAction = nullptr;
    QAction* runToCursorAction = nullptr;
    QAction* resetAction = nullptr;
    QAction* toggleBreakpointAction = nullptr;
    // Checked: steps go by instruction; else by C line where there is a debug file.
    QAction* stepByInstructionAction = nullptr;
    // Checked (by default): runs through the debugger stop on a stack overflow.
    QAction* stackOverflowAction = nullptr;
    // Checked: the window counts the instructions run, and the Source and
    // Disassembly docks mark what ran. Off by default.
    QAction* showCoverageAction = nullptr;

    DisassemblyPane* disassembly = nullptr;
    RegistersPane* registers = nullptr;
    MemoryPane* memory = nullptr;
    SourcePane* source = nullptr;
    WatchPane* watch = nullptr;
    CallStackPane* callStack = nullptr;
    LocalsPane* locals = nullptr;
    BreakpointsPane* breakpoints = nullptr;
    PinsPane* pins = nullptr;
    // The eight docks of the two layouts; the Pins dock is not one of them.
    const std::vector<QDockWidget*>& docks() const { return docks_; }
    QDockWidget* pinsDock() const { return pinsDock_; }
    // How often the docks were brought up to date, each a turn for every pane
    // in sight; the tests count them.
    std::uint64_t refreshes() const { return refreshes_; }
    QToolBar* toolBar() const { return toolBar_; }
    LayoutSwitch& layouts() { return *layouts_; }

signals:
    // A stop, a step's end or a reset is shown: the machine stands there.
    void stopShown();
    // Reset from the Debug menu: the machine starts again from its reset.
    void machineReset();

private:
    QAction* AddAction(const QString& text, const char* promptAndTip, QList<QKeySequence> keys,
                       void (DebugUi::*handler)());
    void CreateActions();
    void CreateMenuAndToolBar();
    QDockWidget* AddDock(const QString& title, const QString& name, DebugPane* pane, Qt::DockWidgetArea area);
    void AddPane(DebugPane* pane);
    void AddPinsDock();
    void ShowDocksOnce();
    void LayoutChosen();

    void OnContinue();
    void OnPause();
    void OnStepInto();
    void OnStepOver();
    void OnStepOut();
    void OnRunToCursor();
    void OnReset();
    void OnToggleBreakpoint();
    void OnStackOverflowToggled();
    void OnShowCoverageToggled();

    bool StepsByLine() const;
    // The source view was the last of the two code views to have the
    // keyboard: F9 and Run to Cursor take its cursor's line.
    bool SourceViewInUse() const;
    void ShowStop(const StopEvent& stop);
    void ShowStepMode();
    // Every pane notes a stop; those in sight show what changed.
    void Refresh(bool stopped);
    void RefreshInSight(std::size_t pane, bool stopped);
    void UpdateActions();
    void Say(const QString& text);

    QMainWindow& frame_;
    CEmulatorView& view_;
    LiveDebugSession& session_;
    QToolBar* toolBar_ = nullptr;
    LayoutSwitch* layouts_ = nullptr;
    QLabel* stateLabel_ = nullptr;
    QLabel* stepModeLabel_ = nullptr;
    std::vector<QDockWidget*> docks_;
    QDockWidget* pinsDock_ = nullptr;
    std::vector<DebugPane*> panes_;
    std::vector<bool> stopUnseen_;  // by pane: a stop came while it was out of sight
    bool docksShown_ = false;
    bool sourceInUse_ = false;            // the last of the two code views to have the focus
    bool countingForMarks_ = false;       // the coverage marks have joined the users of the counts
    QTimer runningRefresh_;               // the docks in sight follow the running machine five times a second
    std::uint64_t shownTransitions_ = 0;  // the session's transitions() and changes() the docks show
    std::uint64_t shownChanges_ = 0;
    std::uint64_t shownStarts_ = 0;  // the session's starts() the source view shows
    std::uint64_t refreshes_ = 0;
};

}  // namespace vardek
