/*
 * Builds the debugger's share of the main window and keeps it in step with a live debug session.
 * The constructor makes the actions first, then the panes in their docks, then the menu and
 * toolbar, and the layout switch over the finished docks. Commands that run or stop the machine do
 * so through the session, then show the result with ShowStop or Refresh. Turn compares the
 * session's counters with the last ones shown and so finds what happened elsewhere. Refresh
 * records those counters and passes each pane to RefreshInSight, which keeps a stop for a pane
 * until it is on screen.
 */
#include "host/gui/debug_ui.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "host/gui/emulator_view.h"
#include "host/gui/layout_switch.h"
#include "host/gui/on_screen.h"
#include "host/run/live_debug_session.h"
#include "core/instruction_counts.h"
#include "core/machine_state.h"
#include "host/gui/string_table.h"

namespace vardek {

namespace {

constexpr int runningRefreshMs = 200;

// Titles are compared whole, with their mnemonic marks: "&View" finds the menu, "View" does not.
// Null means no such entry, or one without a menu, and callers test for it.
QMenu* MenuTitled(QMainWindow& frame, const QString& title) {
    for (QAction* entry : frame.menuBar()->actions())
        if (entry->text() == title) return entry->menu();
    return nullptr;
}

}  // namespace

// The frame is the QObject parent, so it deletes this object. The View and Help menus are looked
// up by title during construction, so the frame must have them by then for the debugger's items to
// find their places.
DebugUi::DebugUi(QMainWindow& frame, CEmulatorView& view, LiveDebugSession& session)
    : QObject(&frame), frame_(frame), view_(view), session_(session) {
    CreateActions();
    disassembly = new DisassemblyPane(session);
    registers = new RegistersPane(session);
    memory = new MemoryPane(session);
    source = new SourcePane(session);
    watch = new WatchPane(session);
    callStack = new CallStackPane(session);
    locals = new LocalsPane(session);
    breakpoints = new BreakpointsPane(session);
    // The order of these calls fixes the indexes used below: 0 Disassembly, 1 Source, 2 Registers,
    // 3 Watch, 4 Call Stack, 5 Locals, 6 Memory, 7 Breakpoints. Moving a call changes which docks
    // are tabbed together and what LayoutSwitch gets in each place.
    AddDock(QStringLiteral("Disassembly"), QStringLiteral("disassemblyDock"), disassembly, Qt::LeftDockWidgetArea);
    AddDock(QStringLiteral("Source"), QStringLiteral("sourceDock"), source, Qt::LeftDockWidgetArea);
    AddDock(QStringLiteral("Registers"), QStringLiteral("registersDock"), registers, Qt::RightDockWidgetArea);
    AddDock(QStringLiteral("Watch"), QStringLiteral("watchDock"), watch, Qt::RightDockWidgetArea);
    AddDock(QStringLiteral("Call Stack"), QStringLiteral("callStackDock"), callStack, Qt::RightDockWidgetArea);
    AddDock(QStringLiteral("Locals"), QStringLiteral("localsDock"), locals, Qt::RightDockWidgetArea);
    connect(callStack, &CallStackPane::frameChosen, locals, &LocalsPane::ChooseFrame);
    connect(callStack, &CallStackPane::frameChosen, source, &SourcePane::ChooseFrame);
    AddDock(QStringLiteral("Memory"), QStringLiteral("memoryDock"), memory, Qt::BottomDockWidgetArea);
    AddDock(QStringLiteral("Breakpoints"), QStringLiteral("breakpointsDock"), breakpoints, Qt::BottomDockWidgetArea);
    frame.tabifyDockWidget(docks_[0], docks_[1]);  // Disassembly and Source share a place
    // Tabbing puts the second dock on top, so Disassembly has to be raised to be the front tab.
    docks_[0]->raise();
    CreateMenuAndToolBar();
    AddPinsDock();
    layouts_ = new LayoutSwitch(frame, view, {docks_[0], docks_[1], docks_[2], docks_[3], docks_[4], docks_[5],
                                              docks_[6], docks_[7]});
    if (QMenu* viewMenu = MenuTitled(frame_, QStringLiteral("&View"))) layouts_->AddMenuItems(*viewMenu);
    connect(layouts_, &LayoutSwitch::chosen, this, &DebugUi::LayoutChosen);

    stateLabel_ = new QLabel;
    stateLabel_->setObjectName(QStringLiteral("debugState"));
    frame.statusBar()->addWidget(stateLabel_);
    stepModeLabel_ = new QLabel;
    stepModeLabel_->setObjectName(QStringLiteral("stepMode"));
    frame.statusBar()->addPermanentWidget(stepModeLabel_);
    stepModeLabel_->hide();
    shownStarts_ = session.starts();

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus goes to null when the application loses it; the last code view used then stays the
        // chosen one, as it does when another pane takes the keyboard.
        if (!now) return;
        if (source->isAncestorOf(now)) sourceInUse_ = true;
        if (disassembly->isAncestorOf(now)) sourceInUse_ = false;
    });
    runningRefresh_.setInterval(runningRefreshMs);
    connect(&runningRefresh_, &QTimer::timeout, this, [this] { Refresh(false); });
    UpdateActions();
    runningRefresh_.start();
}

DebugUi::~DebugUi() {
    // The flag pairs each LeaveCounting with a JoinCounting from OnShowCoverageToggled; with the
    // marks off there is no share to give back.
    if (countingForMarks_) LeaveCounting();
}

// ---------------------------------------------------------------- building

QAction* DebugUi::AddAction(const QString& text, const char* promptAndTip, QList<QKeySequence> keys,
                            void (DebugUi::*handler)()) {
    auto* action = new QAction(text, &frame_);
    ApplyCommandText(*action, promptAndTip);
    action->setShortcuts(keys);
    if (!keys.isEmpty()) {
        const QString key = keys.front().toString(QKeySequence::NativeText);
        action->setText(text + u'\t' + key);
        // Without an icon text of its own, the action would derive one from the menu text, key
        // included.
        action->setIconText(text);
        action->setToolTip(QStringLiteral("%1 (%2)").arg(action->toolTip(), key));
    }
    frame_.addAction(action);  // its keys work wherever the frame has focus
    connect(action, &QAction::triggered, this, [this, handler] {
        // The docks come up first because ShowStepMode returns early until docksShown_ is set, and
        // Refresh passes over panes that are off screen.
        ShowDocksOnce();
        (this->*handler)();
    });
    return action;
}

void DebugUi::CreateActions() {
    QStyle* style = frame_.style();
    continueAction =
        AddAction(QStringLiteral("&Run/Continue"), text::continueCommand, {Qt::Key_F5}, &DebugUi::OnContinue);
    continueAction->setIcon(style->standardIcon(QStyle::SP_MediaPlay));
    pauseAction =
        AddAction(QStringLiteral("&Pause"), text::pauseCommand, {Qt::Key_F6, Qt::Key_Pause}, &DebugUi::OnPause);
    pauseAction->setIcon(style->standardIcon(QStyle::SP_MediaPause));
    stepIntoAction =
        AddAction(QStringLiteral("Step &Into"), text::stepIntoCommand, {Qt::Key_F11}, &DebugUi::OnStepInto);
    stepIntoAction->setIcon(style->standardIcon(QStyle::SP_ArrowDown));
    stepOverAction =
        AddAction(QStringLiteral("Step &Over"), text::stepOverCommand, {Qt::Key_F10}, &DebugUi::OnStepOver);
    stepOverAction->setIcon(style->standardIcon(QStyle::SP_ArrowRight));
    stepOutAction =
        AddAction(QStringLiteral("Step O&ut"), text::stepOutCommand, {Qt::SHIFT | Qt::Key_F11}, &DebugUi::OnStepOut);
    stepOutAction->setIcon(style->standardIcon(QStyle::SP_ArrowUp));
    runToCursorAction = AddAction(QStringLiteral("Run to &Cursor"), text::runToCursorCommand, {Qt::CTRL | Qt::Key_F10},
                                  &DebugUi::OnRunToCursor);
    runToCursorAction->setIcon(style->standardIcon(QStyle::SP_MediaSeekForward));
    resetAction = AddAction(QStringLiteral("R&eset"), text::resetCommand, {}, &DebugUi::OnReset);
    resetAction->setIcon(style->standardIcon(QStyle::SP_BrowserReload));
    toggleBreakpointAction = AddAction(QStringLiteral("Toggle &Breakpoint"), text::toggleBreakpointCommand,
                                       {Qt::Key_F9}, &DebugUi::OnToggleBreakpoint);
    toggleBreakpointAction->setIcon(style->standardIcon(QStyle::SP_DialogNoButton));
    stepByInstructionAction = AddAction(QStringLiteral("Step by I&nstruction"), text::stepByInstructionCommand,
                                        {Qt::CTRL | Qt::Key_F11}, &DebugUi::ShowStepMode);
    stepByInstructionAction->setCheckable(true);
    stepByInstructionAction->setIcon(style->standardIcon(QStyle::SP_FileDialogDetailedView));
    stackOverflowAction = AddAction(QStringLiteral("Break on Stack O&verflow"), text::stackOverflowCommand, {},
                                    &DebugUi::OnStackOverflowToggled);
    stackOverflowAction->setCheckable(true);
    stackOverflowAction->setChecked(true);
    // setChecked emits toggled, not triggered, so the handler does not run for the default and the
    // debugger is told here.
    session_.debugger().BreakOnStackOverflow(true);
    showCoverageAction =
        AddAction(QStringLiteral("&Show Coverage"), text::showCoverageCommand, {}, &DebugUi::OnShowCoverageToggled);
    showCoverageAction->setCheckable(true);
}

// Qt flips a checkable action before it emits triggered, so isChecked() is already the new choice.
void DebugUi::OnStackOverflowToggled() { session_.debugger().BreakOnStackOverflow(stackOverflowAction->isChecked()); }

// The marks count from when they are first shown (or from the image's start
// when another user of the counts was there first), and counting stops when
// neither they nor another user wants it.
void DebugUi::OnShowCoverageToggled() {
    const bool shown = showCoverageAction->isChecked();
    if (shown == countingForMarks_) return;
    countingForMarks_ = shown;
    if (shown) {
        JoinCounting();
    } else {
        LeaveCounting();
    }
    disassembly->ShowCoverage(shown);
    source->ShowCoverage(shown);
    Refresh(false);
}

void DebugUi::CreateMenuAndToolBar() {
    auto* debugMenu = new QMenu(QStringLiteral("&Debug"), &frame_);
    debugMenu->addActions({continueAction, pauseAction});
    debugMenu->addSeparator();
    debugMenu->addActions({stepIntoAction, stepOverAction, stepOutAction, runToCursorAction});
    debugMenu->addAction(stepByInstructionAction);
    debugMenu->addSeparator();
    debugMenu->addActions({resetAction, toggleBreakpointAction});
    debugMenu->addAction(stackOverflowAction);
    debugMenu->addSeparator();
    debugMenu->addAction(showCoverageAction);
    QMenu* help = MenuTitled(frame_, QStringLiteral("&Help"));
    frame_.menuBar()->insertMenu(help ? help->menuAction() : nullptr, debugMenu);

    toolBar_ = new QToolBar(QStringLiteral("Debug"), &frame_);
    // Qt's saveState and restoreState know toolbars and docks by object name, so a renamed one
    // loses its saved place.
    toolBar_->setObjectName(QStringLiteral("debugToolBar"));
    toolBar_->setIconSize(QSize(16, 16));
    toolBar_->addActions({continueAction, pauseAction, stepIntoAction, stepOverAction, stepOutAction, runToCursorAction,
                          resetAction, toggleBreakpointAction});
    toolBar_->addSeparator();
    toolBar_->addAction(stepByInstructionAction);
    frame_.addToolBar(Qt::TopToolBarArea, toolBar_);
    toolBar_->hide();

    if (QMenu* viewMenu = MenuTitled(frame_, QStringLiteral("&View"))) {
        QAction* toolBarItem = toolBar_->toggleViewAction();
        toolBarItem->setText(QStringLiteral("&Debug Toolbar"));
        ApplyCommandText(*toolBarItem, text::debugToolbarCommand);
        viewMenu->addSeparator();
        viewMenu->addAction(toolBarItem);
        for (QDockWidget* dock : docks_) viewMenu->addAction(dock->toggleViewAction());
    }
}

QDockWidget* DebugUi::AddDock(const QString& title, const QString& name, DebugPane* pane, Qt::DockWidgetArea area) {
    auto* dock = new QDockWidget(title, &frame_);
    dock->setObjectName(name);
    dock->setWidget(pane);
    frame_.addDockWidget(area, dock);
    dock->hide();
    QAction* item = dock->toggleViewAction();
    item->setStatusTip(QStringLiteral("Show or hide the %1 window").arg(title));
    // Shown from the View menu: the debugger is in use, and the menu's first
    // use does not bring up the others any more.
    connect(item, &QAction::triggered, this, [this] {
        docksShown_ = true;
        Refresh(false);
    });
    docks_.push_back(dock);
    AddPane(pane);
    return dock;
}

// A pane the debugger keeps up to date while it is in sight.
void DebugUi::AddPane(DebugPane* pane) {
    // The pane's future place in panes_ and stopUnseen_: the first pane gets 0, the Pins pane 8.
    // The callback keeps this number, so panes must not be removed or reordered.
    const std::size_t index = panes_.size();
    // False loses nothing here, since a stop the pane missed is already kept in stopUnseen_.
    WhenShown(*pane, frame_, [this, index] { RefreshInSight(index, false); });
    connect(pane, &DebugPane::message, this, &DebugUi::Say);
    connect(pane, &DebugPane::changed, this, [this] {
        view_.DrawRegisters();
        Refresh(false);
    });
    panes_.push_back(pane);
    stopUnseen_.push_back(false);
}

// Hidden at start-up, shown from the View menu; no layout arranges it.
void DebugUi::AddPinsDock() {
    pins = new PinsPane(session_);
    pinsDock_ = new QDockWidget(QStringLiteral("Pins"), &frame_);
    pinsDock_->setObjectName(QStringLiteral("pinsDock"));
    pinsDock_->setWidget(pins);
    frame_.addDockWidget(Qt::RightDockWidgetArea, pinsDock_);
    pinsDock_->hide();
    // This item has no handler that sets docksShown_, so showing the pins alone does not use up
    // the first call of ShowDocksOnce.
    QAction* item = pinsDock_->toggleViewAction();
    item->setText(QStringLiteral("P&ins"));
    item->setStatusTip(QStringLiteral("Show or hide the AT89C2051's pins, and drive them from outside"));
    if (QMenu* viewMenu = MenuTitled(frame_, QStringLiteral("&View"))) viewMenu->addAction(item);
    AddPane(pins);
}

// The first use of the debugger brings up the debugging layout, unless the
// window already shows debug docks (as the settings of a run before left
// them).
void DebugUi::ShowDocksOnce() {
    if (docksShown_) return;
    // Set before the layout is asked, so the choice is made once even if docks from an earlier run
    // are already showing; in that case the toolbar is left as it is.
    docksShown_ = true;
    if (layouts_->InUse()) return;
    toolBar_->show();
    layouts_->Use(Layout::Debugging);
}

// A layout from the View menu: the debugger is in use, with its toolbar.
void DebugUi::LayoutChosen() {
    docksShown_ = true;
    toolBar_->show();
    Refresh(false);
}

// ---------------------------------------------------------------- running

// The session may also be driven from elsewhere (a debug adapter): what it
// did shows here at the next turn. A stop there is shown as one here; a
// change of memory or breakpoints only redraws, keeping the docks'
// selections.
void DebugUi::Turn() {
    // A new start is caught before the session takes its turn, so the source view is reloaded
    // before a stop in the new image is shown.
    if (session_.starts() != shownStarts_) Refresh(false);
    // The cases go from strongest to weakest: a stop from this turn, a transition, a mere change.
    // One of them is handled in a turn, and Refresh records both counters, so the weaker ones are
    // not shown again next turn.
    if (const std::optional<StopEvent> stop = session_.Turn(view_)) {
        ShowStop(*stop);
    } else if (session_.transitions() != shownTransitions_) {
        if (session_.paused() && session_.lastStop()) {
            ShowStop(*session_.lastStop());
        } else {
            Say({});
            Refresh(false);
        }
    } else if (session_.changes() != shownChanges_) {
        view_.DrawRegisters();
        Refresh(false);
    }
}

void DebugUi::ShowStop(const StopEvent& stop) {
    view_.DrawRegisters();
    QString text = QString::fromStdString(DescribeStop(stop, session_.debugger()));
    if (!text.isEmpty()) text[0] = text[0].toUpper();  // "Paused, 1,024 steps, pc ..."
    Say(text);
    ShowDocksOnce();
    Refresh(true);
}

void DebugUi::OnContinue() {
    session_.Continue();
    Say({});
    Refresh(false);
}

void DebugUi::OnPause() {
    session_.Pause();
    ShowStop(*session_.lastStop());
}

// Without debug info there are no lines to step by, so steps go by instruction even when the
// switch is off.
bool DebugUi::StepsByLine() const {
    return !stepByInstructionAction->isChecked() && session_.debugger().DebugInfo() != nullptr;
}

// The check for debug info also lets OnRunToCursor use DebugInfo() without testing it again.
bool DebugUi::SourceViewInUse() const { return sourceInUse_ && session_.debugger().DebugInfo() != nullptr; }

void DebugUi::ShowStepMode() {
    if (!docksShown_) return;  // the start-up window shows nothing of the debugger
    // Depends on the debug info as well as the switch, which is why Refresh asks again each time.
    stepModeLabel_->setText(StepsByLine() ? QStringLiteral("Steps by line") : QStringLiteral("Steps by instruction"));
    stepModeLabel_->show();
}

namespace {

StopEvent StepInto(Debugger& d, bool byLine) { return byLine ? d.StepLine() : d.Step(1); }
StopEvent StepOver(Debugger& d, bool byLine) { return byLine ? d.NextLine() : d.StepOver(); }

}  // namespace

void DebugUi::OnStepInto() {
    const bool byLine = StepsByLine();
    ShowStop(session_.Run([byLine](Debugger& d) { return StepInto(d, byLine); }));
}

void DebugUi::OnStepOver() {
    const bool byLine = StepsByLine();
    ShowStop(session_.Run([byLine](Debugger& d) { return StepOver(d, byLine); }));
}

void DebugUi::OnStepOut() {
    ShowStop(session_.Run([](Debugger& d) { return d.StepOut(); }));
}

void DebugUi::OnRunToCursor() {
    std::uint16_t target = disassembly->SelectedAddress();
    if (SourceViewInUse()) {
        const auto line = source->CursorLine();
        // No cursor line and a line that does not resolve both end as an empty result, so one test
        // below covers them, along with a line that has no addresses.
        const auto resolved =
            line ? session_.debugger().DebugInfo()->ResolveLine(line->first, line->second) : std::nullopt;
        if (!resolved || resolved->addresses.empty()) {
            Say(QStringLiteral("The cursor's line has no code to run to."));
            return;
        }
        // A line may have code in several places; the first address is taken, so 0x0120 and 0x0150
        // give 0x0120.
        target = resolved->addresses.front();
    }
    ShowStop(session_.Run([target](Debugger& d) { return d.RunTo(target); }));
}

void DebugUi::OnReset() {
    session_.Reset();
    // Directly connected slots run before emit returns, so what they do to the machine is done
    // before the registers are drawn.
    emit machineReset();
    view_.DrawRegisters();
    Say(QStringLiteral("Reset: pc 0x0000."));
    Refresh(true);
}

// At the source view's cursor line, else the disassembly's selected
// instruction: a breakpoint there is deleted, else one is added.
void DebugUi::OnToggleBreakpoint() {
    if (SourceViewInUse()) {
        if (const auto line = source->CursorLine()) source->ToggleBreakpoint(line->second);
        return;
    }
    Debugger& debugger = session_.debugger();
    const std::uint16_t address = disassembly->SelectedAddress();
    for (const Breakpoint& b : debugger.Breakpoints()) {
        // The kind is tested first, so breakpoints of other kinds are passed over whatever their
        // addresses; a code breakpoint is matched by its first address.
        if (b.kind == Breakpoint::Kind::Code && b.addresses.front() == address) {
            // Copied because b is not to be read once its breakpoint is deleted; the return
            // likewise ends the loop over a list that has changed.
            const int number = b.number;
            debugger.DeleteBreakpoint(number);
            Say(QStringLiteral("Breakpoint %1 deleted.").arg(number));
            Refresh(false);
            return;
        }
    }
    Say(AddedText(debugger.AddCodeBreakpoint(address)));
    Refresh(false);
}

// ---------------------------------------------------------------- showing

void DebugUi::Refresh(bool stopped) {
    // Reloading comes before the panes are refreshed, so the source view is not refreshed over the
    // old text.
    if (session_.starts() != shownStarts_) {
        shownStarts_ = session_.starts();
        source->Reload();
    }
    ShowStepMode();
    // Turn compares against these; without recording them here it would show the same event again
    // on each turn.
    shownTransitions_ = session_.transitions();
    shownChanges_ = session_.changes();
    UpdateActions();
    ++refreshes_;
    for (std::size_t i = 0; i < panes_.size(); ++i) {
        if (stopped) panes_[i]->NoteStop();
        RefreshInSight(i, stopped);
    }
    if (session_.paused()) {
        runningRefresh_.stop();
    } else if (!runningRefresh_.isActive()) {
        // start() on an active timer begins its interval anew: refreshes 150 ms apart would keep
        // putting off the 200 ms tick. Hence the test for isActive().
        runningRefresh_.start();
    }
    // Sent last, when the panes, actions and timer already match the stop.
    if (stopped) emit stopShown();
}

// A pane out of sight (its dock hidden, behind another tab, the window
// minimized) does nothing until it comes into sight again.
void DebugUi::RefreshInSight(std::size_t pane, bool stopped) {
    // A stop stays noted until the pane has shown it. If one comes while the pane is hidden, a
    // later Refresh(false) computes true || false, so the mark holds; once in sight the pane gets
    // Refresh(true) and the mark is cleared.
    stopUnseen_[pane] = stopUnseen_[pane] || stopped;
    if (!OnScreen(*panes_[pane])) return;
    panes_[pane]->Refresh(stopUnseen_[pane]);
    stopUnseen_[pane] = false;
}

void DebugUi::UpdateActions() {
    const bool paused = session_.paused();
    continueAction->setEnabled(paused);
    pauseAction->setEnabled(!paused);
}

void DebugUi::Say(const QString& text) { stateLabel_->setText(text); }

}  // namespace vardek
