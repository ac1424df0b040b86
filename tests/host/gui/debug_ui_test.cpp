// The window's debugger: the Debug menu and its keys, the docks shown at
// first use, stepping, breakpoints, watches and edits from the docks, and
// C source breakpoints on a program SDCC built with its debug file.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QDockWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QToolBar>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "host/gui/debug_ui.h"
#include "host/gui/layout_switch.h"
#include "tests/host/gui/gui_fixture.h"
#include "host/image/image_file.h"
#include "host/sound/live_audio.h"
#include "host/run/live_debug_session.h"
#include "host/run/machine_run.h"
#include "host/run/run_loop.h"
#include "host/text/count_text.h"
#include "host/text/hex_text.h"

namespace vardek {

namespace {

LiveDebugSession& Session() { return Frame().debugSession(); }
DebugUi& Ui() { return Frame().debugUi(); }

QString CellText(QTableWidget& table, const QString& name) {
    for (int row = 0; row < table.rowCount(); ++row)
        if (table.item(row, 0)->text() == name) return table.item(row, 1)->text();
    return {};
}

QTableWidgetItem* ValueCell(QTableWidget& table, const QString& name) {
    for (int row = 0; row < table.rowCount(); ++row)
        if (table.item(row, 0)->text() == name) return table.item(row, 1);
    return nullptr;
}

// Each test starts from the counting firmware afresh, running.
class DebugUiTest : public ActiveWindowTest {};

// Nothing of the debugger shows before it is used.
TEST_F(DebugUiTest, AStartUpShowsNoDockNorDebugToolbarAndTheDebugMenuStandsBeforeHelp) {
    for (QDockWidget* dock : Ui().docks()) EXPECT_FALSE(dock->isVisible()) << dock->objectName().toStdString();
    EXPECT_FALSE(Ui().toolBar()->isVisible());
    const QList<QAction*> bar = Frame().menuBar()->actions();
    ASSERT_GE(bar.size(), 2);
    EXPECT_EQ(bar[bar.size() - 2]->text(), "&Debug");
    QStringList items;
    for (QAction* item : bar[bar.size() - 2]->menu()->actions()) {
        if (item->isSeparator()) continue;
        items << item->text();
        EXPECT_FALSE(item->statusTip().isEmpty());
        EXPECT_FALSE(item->toolTip().isEmpty());
    }
    EXPECT_EQ(items, QStringList({"&Run/Continue\tF5", "&Pause\tF6", "Step &Into\tF11", "Step &Over\tF10",
                                  "Step O&ut\tShift+F11", "Run to &Cursor\tCtrl+F10", "Step by I&nstruction\tCtrl+F11",
                                  "R&eset", "Toggle &Breakpoint\tF9", "Break on Stack O&verflow", "&Show Coverage"}));
}

TEST_F(DebugUiTest, F6PausesWithTheSoundHeldAndF5RunsOn) {
    ASSERT_FALSE(Session().paused());
    QTest::keyClick(&View(), Qt::Key_F6);
    EXPECT_TRUE(Session().paused());
    ASSERT_NE(audio.live, nullptr);
    EXPECT_TRUE(audio.live->paused());
    // The code views have left their docks for the middle of the window.
    for (QDockWidget* dock : Ui().docks())
        EXPECT_EQ(dock->isVisible(), dock->widget() != nullptr) << dock->objectName().toStdString();
    EXPECT_TRUE(Ui().source->isVisible());
    const std::uint64_t steps = Session().debugger().StepsSinceReset();
    QTest::qWait(100);
    EXPECT_EQ(Session().debugger().StepsSinceReset(), steps) << "the machine ran while paused";
    EXPECT_FALSE(Ui().pauseAction->isEnabled());

    QTest::keyClick(&View(), Qt::Key_F5);
    EXPECT_FALSE(Session().paused());
    EXPECT_FALSE(audio.live->paused());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Session().debugger().StepsSinceReset() > steps; }, 2000));
    // The Break key pauses too.
    QTest::keyClick(&View(), Qt::Key_Pause);
    EXPECT_TRUE(Session().paused());
}

// INC R0 at 0, SJMP at 1: F11 is one instruction, the disassembly follows
// the pc and the registers mark what changed.
TEST_F(DebugUiTest, StepIntoRunsOneInstructionAndTheDocksFollow) {
    QTest::keyClick(&View(), Qt::Key_F6);
    Ui().layouts().codeTabs().setCurrentWidget(Ui().disassembly);  // behind its tab it would not follow
    Session().Reset();
    const std::uint8_t r0 = machine.iram[0];
    QTest::keyClick(&View(), Qt::Key_F11);
    EXPECT_EQ(machine.pc, 1);
    EXPECT_EQ(machine.iram[0], r0 + 1);
    EXPECT_EQ(Session().debugger().StepsSinceReset(), 1u);
    QListWidgetItem* current = Ui().disassembly->list().currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->text().contains("0001: 80 fd")) << current->text().toStdString();
    EXPECT_TRUE(current->text().contains(">"));
    QTableWidget& registers = Ui().registers->table();
    EXPECT_EQ(CellText(registers, "PC"), "0x0001");
    EXPECT_EQ(CellText(registers, "steps"), "1");
    // R0 changed with this step, A did not.
    QTest::keyClick(&View(), Qt::Key_F11);  // SJMP: only the pc changes
    QTest::keyClick(&View(), Qt::Key_F11);  // INC R0
    EXPECT_NE(ValueCell(registers, "R0")->background().color(), ValueCell(registers, "A")->background().color());
    EXPECT_EQ(ValueCell(registers, "A")->background().style(), Qt::NoBrush);
}

TEST_F(DebugUiTest, ABreakpointAddedInTheDockStopsTheRunningFirmware) {
    BreakpointsPane& pane = *Ui().breakpoints;
    QDockWidget* dock = Ui().docks().back();
    if (!dock->isVisible()) dock->toggleViewAction()->trigger();  // View > Breakpoints
    ASSERT_TRUE(dock->isVisible());
    pane.where().setText("0x0001");
    pane.findChild<QPushButton*>("addBreakButton")->click();
    ASSERT_EQ(pane.table().rowCount(), 1);
    EXPECT_EQ(pane.table().item(0, 1)->text().toStdString().substr(1), " break 0x0001 enabled");
    ASSERT_TRUE(QTest::qWaitFor([] { return Session().paused(); }, 2000));
    EXPECT_EQ(machine.pc, 1);
    EXPECT_EQ(Session().lastStop()->reason, StopReason::Breakpoint);

    // Unchecked, it stops nothing.
    pane.table().item(0, 0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(Session().debugger().Breakpoints().front().enabled);
    Ui().continueAction->trigger();
    QTest::qWait(100);
    EXPECT_FALSE(Session().paused());

    // A bad address is refused with a reason, and nothing is added.
    pane.where().setText("0x10000");
    EXPECT_FALSE(pane.Add(false));
    EXPECT_EQ(Session().debugger().Breakpoints().size(), 1u);
}

// What the status bar says is what happened; the toolbar's tips name their keys.
TEST_F(DebugUiTest, TheStatusBarSaysWhatHappenedAndTheTipsNameTheirKeys) {
    QLabel* state = Frame().findChild<QLabel*>("debugState");
    ASSERT_NE(state, nullptr);
    Ui().toggleBreakpointAction->trigger();  // at the selected instruction, the pc's, while running
    EXPECT_FALSE(Session().paused());
    EXPECT_TRUE(QRegularExpression("^Breakpoint 1 set at 0x000[01]\\.$").match(state->text()).hasMatch())
        << state->text().toStdString();
    Session().debugger().DeleteBreakpoint(1);
    QTest::keyClick(&View(), Qt::Key_F6);
    EXPECT_TRUE(QRegularExpression("^Paused, [0-9,]+ steps?, pc 0x000[01]$").match(state->text()).hasMatch())
        << state->text().toStdString();
    EXPECT_EQ(Ui().continueAction->toolTip(), "Run/Continue (F5)");
    EXPECT_EQ(Ui().stepOutAction->toolTip(), "Step Out (Shift+F11)");
    EXPECT_EQ(Ui().resetAction->toolTip(), "Reset");
}

TEST_F(DebugUiTest, F9TogglesABreakpointAtTheSelectedInstruction) {
    QTest::keyClick(&View(), Qt::Key_F6);
    Ui().layouts().codeTabs().setCurrentWidget(Ui().disassembly);
    QApplication::processEvents();  // in sight, it follows
    QListWidget& list = Ui().disassembly->list();
    for (int row = 0; row < list.count(); ++row)
        if (list.item(row)->text().contains("0001:")) list.setCurrentRow(row);
    QTest::keyClick(&View(), Qt::Key_F9);
    ASSERT_EQ(Session().debugger().Breakpoints().size(), 1u);
    EXPECT_EQ(Session().debugger().Breakpoints().front().addresses.front(), 1);
    QTest::keyClick(&View(), Qt::Key_F9);
    EXPECT_TRUE(Session().debugger().Breakpoints().empty());
}

TEST_F(DebugUiTest, RegistersAreEditableOnlyWhilePaused) {
    QTest::keyClick(&View(), Qt::Key_F6);
    QTableWidget& registers = Ui().registers->table();
    QTableWidgetItem* a = ValueCell(registers, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->flags() & Qt::ItemIsEditable);
    // Each edit tells the debugger, so that an adapter serving the window
    // takes its frames afresh.
    std::uint64_t revision = Session().debugger().Revision();
    a->setText("0x5a");
    EXPECT_EQ(machine.iram[sfr::ACC], 0x5a);
    EXPECT_EQ(CellText(registers, "A"), "0x5a");
    EXPECT_NE(Session().debugger().Revision(), revision);
    revision = Session().debugger().Revision();
    ValueCell(registers, "DPTR")->setText("4660");
    EXPECT_EQ(machine.iram[sfr::DPH], 0x12);
    EXPECT_EQ(machine.iram[sfr::DPL], 0x34);
    EXPECT_NE(Session().debugger().Revision(), revision);
    ValueCell(registers, "B")->setText("0x100");  // out of range: refused
    EXPECT_EQ(CellText(registers, "B"), "0x00");

    Ui().continueAction->trigger();
    Ui().registers->Refresh(false);
    EXPECT_FALSE(ValueCell(registers, "A")->flags() & Qt::ItemIsEditable);
}

TEST_F(DebugUiTest, MemoryBytesAreEditableWhilePausedInEverySpace) {
    QTest::keyClick(&View(), Qt::Key_F6);
    MemoryModel& model = Ui().memory->model();
    struct Case {
        int space;
        int row;
        int column;
        std::uint8_t* byte;
    };
    const Case cases[] = {
        {0, 0x7, 0xf, &machine.iram[0x7f]},
        {1, 0x1, 0x0, &machine.iram[sfr::P1]},
        {2, 0xfff, 0xf, &machine.xram[0xffff]},
        {3, 0x10, 0x2, &machine.code[0x102]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space);
        Ui().memory->spaces().setCurrentIndex(c.space);
        const QModelIndex index = model.index(c.row, c.column);
        EXPECT_TRUE(model.flags(index) & Qt::ItemIsEditable);
        EXPECT_TRUE(model.setData(index, "a5", Qt::EditRole));
        EXPECT_EQ(*c.byte, 0xa5);
        EXPECT_EQ(model.data(index, Qt::DisplayRole).toString(), "a5");
        EXPECT_FALSE(model.setData(index, "1a5", Qt::EditRole));
        EXPECT_EQ(*c.byte, 0xa5);
    }
    Ui().memory->spaces().setCurrentIndex(0);
    EXPECT_EQ(model.data(model.index(0, MemoryModel::asciiColumn), Qt::DisplayRole).toString().size(), 16);
    Ui().continueAction->trigger();
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
}

// The bytes that changed since the stop before are marked, as changed
// registers are: the counting firmware's INC R0 marks R0's byte, its SJMP
// nothing; an edit while paused is marked; running, nothing is.
TEST_F(DebugUiTest, MemoryMarksTheBytesChangedSinceTheStopBefore) {
    QTest::keyClick(&View(), Qt::Key_F6);
    Session().Reset();
    MemoryModel& model = Ui().memory->model();
    Ui().memory->spaces().setCurrentIndex(0);
    const auto marked = [&](int column) {
        const QVariant background = model.data(model.index(0, column), Qt::BackgroundRole);
        return background.isValid() && background.value<QBrush>().color() == changedValueColour;
    };
    QTest::keyClick(&View(), Qt::Key_F11);  // INC R0
    QTest::keyClick(&View(), Qt::Key_F11);  // SJMP
    EXPECT_FALSE(marked(0));
    const std::uint8_t r0 = machine.iram[0];
    QTest::keyClick(&View(), Qt::Key_F11);  // INC R0
    EXPECT_TRUE(marked(0));
    EXPECT_FALSE(marked(1));
    EXPECT_FALSE(marked(MemoryModel::asciiColumn));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::ToolTipRole).toString().toStdString(),
              "Was " + HexDigitsOnly(r0, 2) + " at the stop before");
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::ToolTipRole).isValid());
    ASSERT_TRUE(model.setData(model.index(0, 5), "77", Qt::EditRole));
    EXPECT_TRUE(marked(5));
    Ui().memory->spaces().setCurrentIndex(2);  // xram 0x0000: untouched
    EXPECT_FALSE(marked(0));
    Ui().memory->spaces().setCurrentIndex(0);
    Ui().continueAction->trigger();
    EXPECT_FALSE(marked(0));
    EXPECT_FALSE(marked(5));
}

// What the docks are asked to draw while the machine runs: their models'
// changes, by row, and their viewports' paints.
class DrawCounter : public QObject {
public:
    explicit DrawCounter(QAbstractItemView& view) {
        view.viewport()->installEventFilter(this);
        QAbstractItemModel& model = *view.model();
        connect(&model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
            for (int row = from.row(); row <= to.row(); ++row) changedRows.insert(row);
        });
        const auto rebuilt = [this] { ++rebuilds; };
        connect(&model, &QAbstractItemModel::modelReset, this, rebuilt);
        connect(&model, &QAbstractItemModel::layoutChanged, this, rebuilt);
        connect(&model, &QAbstractItemModel::rowsInserted, this, rebuilt);
        connect(&model, &QAbstractItemModel::rowsRemoved, this, rebuilt);
    }
    bool Untouched() const { return changedRows.empty() && rebuilds == 0 && paints == 0; }

    std::set<int> changedRows;
    int rebuilds = 0;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The item views of the eight panes, by name.
std::vector<std::pair<std::string, QAbstractItemView*>> PaneViews() {
    return {{"Disassembly", &Ui().disassembly->list()}, {"Registers", &Ui().registers->table()},
            {"Memory", &Ui().memory->view()},           {"Watch", &Ui().watch->table()},
            {"Call Stack", &Ui().callStack->table()},  {"Locals", &Ui().locals->table()},
            {"Breakpoints", &Ui().breakpoints->table()}};
}

// Lets the running docks be brought up to date `times` times more.
void WaitForRefreshes(int times) {
    const std::uint64_t until = Ui().refreshes() + static_cast<std::uint64_t>(times);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Ui().refreshes() >= until; }, 10000));
    QApplication::processEvents();  // and the paints they asked for
}

int RowNamed(QTableWidget& table, const QString& name) {
    for (int row = 0; row < table.rowCount(); ++row)
        if (table.item(row, 0)->text() == name) return row;
    return -1;
}

// The debugging layout, the disassembly in front, and every dock in sight:
// those it tabs together each get a place of their own on the left. The
// firmware runs on.
void ShowEveryDockRunning() {
    Frame().resize(1280, 800);
    QTest::keyClick(&View(), Qt::Key_F6);
    Ui().layouts().codeTabs().setCurrentWidget(Ui().disassembly);
    for (QDockWidget* dock : {Ui().docks()[3], Ui().docks()[4]}) Frame().addDockWidget(Qt::LeftDockWidgetArea, dock);
    QTest::keyClick(&View(), Qt::Key_F5);
    QApplication::processEvents();
}

// SJMP to itself: the machine runs on and nothing but its counts changes.
// The docks are brought up to date five times a second, yet only the
// Registers' step and cycle counts are drawn again; a byte the firmware
// did not write is drawn again alone, in its row.
TEST_F(DebugUiTest, WhatDidNotChangeIsNeitherRebuiltNorRepainted) {
    FirmwareImage still;
    still.bytes = {0x80, 0xFE};
    ASSERT_EQ(Frame().StartImage(still, Frame().run().setup()), "");
    ShowEveryDockRunning();
    for (const auto& [name, view] : PaneViews()) ASSERT_TRUE(view->isVisible()) << name << " is out of sight";
    WaitForRefreshes(2);

    std::map<std::string, std::unique_ptr<DrawCounter>> counters;
    for (const auto& [name, view] : PaneViews()) counters[name] = std::make_unique<DrawCounter>(*view);
    WaitForRefreshes(3);
    QTableWidget& registers = Ui().registers->table();
    const std::set<int> counts = {RowNamed(registers, "steps"), RowNamed(registers, "cycles")};
    EXPECT_EQ(counters["Registers"]->changedRows, counts);
    EXPECT_EQ(counters["Registers"]->rebuilds, 0);
    for (const auto& [name, counter] : counters) {
        if (name == "Registers") continue;
        EXPECT_TRUE(counter->Untouched()) << name << ": rows changed " << counter->changedRows.size() << ", rebuilt "
                                          << counter->rebuilds << " times, painted " << counter->paints << " times";
    }

    machine.iram[0x35] = static_cast<std::uint8_t>(machine.iram[0x35] + 1);
    WaitForRefreshes(2);
    EXPECT_EQ(counters["Memory"]->changedRows, std::set<int>{3});
    EXPECT_GT(counters["Memory"]->paints, 0);
    EXPECT_EQ(Ui().memory->model().data(Ui().memory->model().index(3, 5), Qt::DisplayRole).toString().toStdString(),
              HexDigitsOnly(machine.iram[0x35], 2));
}

// However a pane goes out of sight, it does nothing while the counting
// firmware runs on; back in sight it shows the machine as it is, and follows
// it again.
TEST_F(DebugUiTest, APaneOutOfSightDoesNothingTillItIsBackInSight) {
    struct Way {
        const char* name;
        std::function<void()> hide;
        std::function<void()> show;
    };
    QDockWidget& registersDock = *Ui().docks()[2];
    const Way ways[] = {
        {"its dock hidden", [&] { registersDock.hide(); }, [&] { registersDock.show(); }},
        {"its dock behind another's tab",
         [&] {
             Frame().tabifyDockWidget(&registersDock, Ui().docks()[3]);
             QApplication::processEvents();
             Ui().docks()[3]->raise();
         },
         [&] { registersDock.raise(); }},
        {"the window minimized", [] { Frame().showMinimized(); }, [] { Frame().showNormal(); }},
    };
    ShowEveryDockRunning();
    QTableWidget& registers = Ui().registers->table();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(registers.isVisible());
        way.hide();
        QApplication::processEvents();
        DrawCounter counter(registers);
        const std::uint64_t steps = Session().debugger().StepsSinceReset();
        WaitForRefreshes(3);
        EXPECT_GT(Session().debugger().StepsSinceReset(), steps) << "the firmware ran";
        EXPECT_TRUE(counter.Untouched()) << "rows changed " << counter.changedRows.size() << ", painted "
                                         << counter.paints << " times";

        Ui().pauseAction->trigger();
        way.show();
        QApplication::processEvents();
        EXPECT_EQ(CellText(registers, "R0").toStdString(), HexText(machine.iram[0], 2));
        EXPECT_EQ(CellText(registers, "steps").toStdString(), CountText(Session().debugger().StepsSinceReset()));
        Ui().continueAction->trigger();
        const QString r0 = CellText(registers, "R0");
        EXPECT_TRUE(QTest::qWaitFor([&] { return CellText(registers, "R0") != r0; }, 10000)) << "it follows again";
    }
}

#ifdef GUI_PROBE_IHX

// Line numbers of the lines of the C source marked "line: NAME".
unsigned MarkedLine(const std::string& mark) {
    std::ifstream source(GUI_PROBE_SOURCE);
    std::string text;
    for (unsigned number = 1; std::getline(source, text); ++number)
        if (text.find("line: " + mark + " ") != std::string::npos) return number;
    return 0;
}

// A frame of the test's own over the program SDCC built here, with no idle
// turns of the application: the test turns it.
class SourceDebugTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartAfresh();
        FirmwareImage image = StartupImage(std::filesystem::path(GUI_PROBE_IHX));
        view = new CEmulatorView(run, image, MachineSetup{}, &frame);
        frame.setCentralWidget(view);
        session = std::make_unique<LiveDebugSession>(run, image);
        ui = new DebugUi(frame, *view, *session);
        frame.resize(1000, 700);
        frame.show();
        ASSERT_EQ(session->debugFile().kind, Debugger::DebugFileStatus::Kind::Loaded) << session->debugFile().text;
    }
    // Runs the test's session as the idle loop would until it stops.
    bool RunUntilStopped() {
        for (int turn = 0; turn < 200 && !session->paused(); ++turn) ui->Turn();
        return session->paused();
    }
    void UseSourceView() {
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        ui->source->text().setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(ui->source->isAncestorOf(QApplication::focusWidget()));
    }
    // A dock behind another's tab does nothing till it is brought to the
    // front, as a click on its tab does.
    void InSight(QDockWidget* dock) {
        dock->raise();
        QApplication::processEvents();
        ASSERT_TRUE(dock->widget()->isVisible());
    }
    QDockWidget* Dock(const DebugPane* pane) const {
        for (QDockWidget* dock : ui->docks())
            if (dock->widget() == pane) return dock;
        return nullptr;
    }
    void PutCursorOnLine(unsigned line) {
        QPlainTextEdit& text = ui->source->text();
        text.setTextCursor(QTextCursor(text.document()->findBlockByNumber(static_cast<int>(line) - 1)));
    }

    MachineRun run;  // goes after the frame and the session that run on it
    QMainWindow frame;
    CEmulatorView* view = nullptr;
    std::unique_ptr<LiveDebugSession> session;
    DebugUi* ui = nullptr;
};

// At a breakpoint in twice(), called by bump() from main: the Call Stack
// dock lists the three frames, and the Locals follow the chosen one.
TEST_F(SourceDebugTest, TheCallStackAndTheLocalsOfTheChosenFrame) {
    session->debugger().AddSourceBreakpoint("probe.c", MarkedLine("twice"));
    ui->continueAction->trigger();
    ASSERT_TRUE(RunUntilStopped());
    ASSERT_NO_FATAL_FAILURE(InSight(Dock(ui->callStack)));
    QTableWidget& stack = ui->callStack->table();
    ASSERT_EQ(stack.rowCount(), 3);
    const auto cell = [](QTableWidget& table, int row, int column) {
        return table.item(row, column)->text().toStdString();
    };
    EXPECT_EQ(cell(stack, 0, 1), "twice");
    EXPECT_EQ(cell(stack, 0, 2), "probe.c:" + std::to_string(MarkedLine("twice")));
    EXPECT_EQ(cell(stack, 1, 1), "bump");
    EXPECT_EQ(cell(stack, 1, 2), "probe.c:" + std::to_string(MarkedLine("bump")));
    EXPECT_EQ(cell(stack, 2, 1), "main");
    EXPECT_EQ(cell(stack, 2, 2), "probe.c:" + std::to_string(MarkedLine("call")));

    // twice() keeps its argument in DPL, with no record; main's loop
    // counter is in a register at the first call.
    QTableWidget& locals = ui->locals->table();
    EXPECT_EQ(locals.rowCount(), 0);
    stack.setCurrentCell(2, 0);
    ASSERT_EQ(locals.rowCount(), 1);
    EXPECT_EQ(cell(locals, 0, 0), "i");
    EXPECT_EQ(cell(locals, 0, 1), "unsigned char");
    EXPECT_EQ(cell(locals, 0, 3), "0");
    EXPECT_EQ(locals.item(0, 3)->toolTip().toStdString(),
              "i = 0 (unsigned char; in " + cell(locals, 0, 2) + "; may be stale)");
    // The next stop shows the innermost frame's again.
    ui->continueAction->trigger();
    ASSERT_TRUE(RunUntilStopped());
    ASSERT_NO_FATAL_FAILURE(InSight(Dock(ui->locals)));
    EXPECT_EQ(locals.rowCount(), 0);
    stack.setCurrentCell(2, 0);
    EXPECT_EQ(cell(locals, 0, 3), "1");
}

TEST_F(SourceDebugTest, ASourceBreakpointStopsAtItsLineAndStepsGoByLine) {
    QPlainTextEdit& text = ui->source->text();
    EXPECT_TRUE(text.toPlainText().contains("unsigned char twice(unsigned char value)"));
    const unsigned port = MarkedLine("port");
    ASSERT_GT(port, 0u);
    ASSERT_NO_FATAL_FAILURE(UseSourceView());
    PutCursorOnLine(port);
    ui->toggleBreakpointAction->trigger();
    ASSERT_EQ(session->debugger().Breakpoints().size(), 1u);
    const Breakpoint& breakpoint = session->debugger().Breakpoints().front();
    EXPECT_EQ(breakpoint.kind, Breakpoint::Kind::Source);
    EXPECT_EQ(breakpoint.line, port);

    ui->continueAction->trigger();
    ASSERT_TRUE(RunUntilStopped());
    EXPECT_EQ(session->lastStop()->reason, StopReason::Breakpoint);
    EXPECT_EQ(machine.pc, breakpoint.addresses.front());
    EXPECT_EQ(session->debugger().LineAt(machine.pc)->line, port);
    EXPECT_EQ(text.textCursor().blockNumber() + 1, static_cast<int>(port));
    EXPECT_FALSE(text.extraSelections().isEmpty());

    // F11 in the source view runs to the start of the next C line's code.
    ASSERT_NO_FATAL_FAILURE(UseSourceView());
    ui->stepIntoAction->trigger();
    EXPECT_NE(session->debugger().LineAt(machine.pc)->line, port);
    EXPECT_TRUE(session->debugger().DebugInfo()->IsLineStart(machine.pc));
    EXPECT_EQ(session->lastStop()->reason, StopReason::ReachedLine);

    // The watch dock shows the globals with their values.
    ASSERT_NO_FATAL_FAILURE(InSight(Dock(ui->watch)));
    QTableWidget& watch = ui->watch->table();
    const debug_info::Symbol* counter = nullptr;
    for (const debug_info::Symbol* symbol : session->debugger().DebugInfo()->Globals())
        if (symbol->key.name == "counter") counter = symbol;
    ASSERT_NE(counter, nullptr);
    ASSERT_TRUE(counter->address.has_value());
    bool shown = false;
    for (int row = 0; row < watch.rowCount(); ++row) {
        if (watch.item(row, 0)->text() != "counter") continue;
        shown = true;
        EXPECT_EQ(watch.item(row, 1)->text(), "data");
        EXPECT_EQ(watch.item(row, 3)->text(), QString::number(machine.iram[*counter->address]));
    }
    EXPECT_TRUE(shown);
    // Arrays by element, the whole value and its type in the tooltip.
    const auto row = watch.findItems(QStringLiteral("increments"), Qt::MatchExactly);
    ASSERT_EQ(row.size(), 1);
    QTableWidgetItem* value = watch.item(row.front()->row(), 3);
    EXPECT_EQ(value->text(), "{1, 2, 3, 4}");
    EXPECT_EQ(value->toolTip(), "increments = {1, 2, 3, 4} (unsigned char [4])");
}

// Lines of the shown source with the current-line or breakpoint colour.
std::set<int> MarkedBlocks(QPlainTextEdit& text) {
    std::set<int> lines;
    for (const QTextEdit::ExtraSelection& mark : text.extraSelections()) lines.insert(mark.cursor.blockNumber() + 1);
    return lines;
}

TEST_F(SourceDebugTest, TheSourceViewFollowsEveryImageStartedAndEveryModel) {
    SourcePane& pane = *ui->source;
    const FirmwareImage probe = StartupImage(std::filesystem::path(GUI_PROBE_IHX));
    const FirmwareImage frames = StartupImage(std::filesystem::path(GUI_FRAMES_IHX));
    struct Case {
        const char* what;
        const FirmwareImage& image;
        MachineModel model;
        QString file;      // the chooser's one entry; empty: none
        QString contains;  // in the text shown
    };
    const FirmwareImage counting = CountingFirmware();
    const Case cases[] = {
        {"no debug file", counting, MachineModel::Designed, {}, "No debug file beside the image"},
        {"opened with its debug file", frames, MachineModel::Designed, "frames.c", "int scale(unsigned char factor"},
        {"another image", probe, MachineModel::Designed, "probe.c", "unsigned char twice(unsigned char value)"},
        {"the same on the part", probe, MachineModel::At89c2051, "probe.c", "unsigned char twice("},
        {"reloaded", frames, MachineModel::At89c2051, "frames.c", "int scale("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session->Start(c.image, MachineSetup{c.model});
        ui->Turn();  // running: the next idle turn shows it
        QStringList listed;
        for (int i = 0; i < pane.files().count(); ++i) listed << pane.files().itemText(i);
        EXPECT_EQ(listed, c.file.isEmpty() ? QStringList() : QStringList{c.file});
        EXPECT_TRUE(pane.text().toPlainText().contains(c.contains)) << pane.text().toPlainText().left(80).toStdString();
    }
    // Paused, a start shows the new file at once, on the line of the pc.
    ui->pauseAction->trigger();
    session->Start(probe, MachineSetup{});
    ui->Turn();
    EXPECT_EQ(pane.files().currentText(), "probe.c");
}

// Picking a caller in Call Stack moves the Source line to the call.
TEST_F(SourceDebugTest, TheSourceLineFollowsTheChosenFrame) {
    session->debugger().AddSourceBreakpoint("probe.c", MarkedLine("twice"));
    ui->continueAction->trigger();
    ASSERT_TRUE(RunUntilStopped());
    QPlainTextEdit& text = ui->source->text();
    EXPECT_EQ(text.textCursor().blockNumber() + 1, static_cast<int>(MarkedLine("twice")));
    EXPECT_TRUE(MarkedBlocks(text).contains(static_cast<int>(MarkedLine("twice"))));
    session->debugger().DeleteBreakpoint(1);  // its mark aside, only the frame's line is marked
    ASSERT_NO_FATAL_FAILURE(InSight(Dock(ui->callStack)));
    ui->callStack->table().setCurrentCell(2, 0);
    EXPECT_EQ(text.textCursor().blockNumber() + 1, static_cast<int>(MarkedLine("call")));
    EXPECT_TRUE(MarkedBlocks(text).contains(static_cast<int>(MarkedLine("call"))));
    EXPECT_FALSE(MarkedBlocks(text).contains(static_cast<int>(MarkedLine("twice"))));
}

// Numbers in the margin; a click there sets a breakpoint on the line where
// its code is, before anything ran; disabled, it is hollow; a second
// click deletes it.
TEST_F(SourceDebugTest, TheBreakpointMarginTogglesAndShowsWhereTheCodeIs) {
    SourcePane& pane = *ui->source;
    SourceEditor& text = pane.text();
    ASSERT_FALSE(session->paused());
    ui->docks()[1]->toggleViewAction()->trigger();  // View > Source
    ASSERT_TRUE(pane.isVisible());
    const unsigned call = MarkedLine("call");
    const unsigned declaration = call - 2;  // "unsigned char i;": no code, the for line's is next
    const auto click = [&](unsigned line) {
        const int y = text.MarginY(line);
        ASSERT_GE(y, 0);
        QTest::mouseClick(&text.margin(), Qt::LeftButton, {}, QPoint(4, y));
    };
    text.setTextCursor(QTextCursor(text.document()->findBlockByNumber(static_cast<int>(call) - 1)));
    text.centerCursor();
    QApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(click(call));
    ASSERT_EQ(session->debugger().Breakpoints().size(), 1u);
    EXPECT_EQ(session->debugger().Breakpoints().front().line, call);
    EXPECT_EQ(text.breakpointLines(), (std::map<unsigned, bool>{{call, true}}));
    EXPECT_TRUE(frame.findChild<QLabel*>("debugState")
                    ->text()
                    .startsWith("Breakpoint 1 set at probe.c:" + QString::number(call)));
    EXPECT_FALSE(session->paused()) << "setting a breakpoint is no stop";

    ui->pauseAction->trigger();  // at the reset, so that the program's loop is still ahead
    session->debugger().EnableBreakpoint(1, false);
    session->NoteEdit();  // as another front end tells of its change
    ui->Turn();
    EXPECT_EQ(text.breakpointLines(), (std::map<unsigned, bool>{{call, false}}));
    ASSERT_NO_FATAL_FAILURE(click(call));
    EXPECT_TRUE(session->debugger().Breakpoints().empty());
    EXPECT_TRUE(text.breakpointLines().empty());

    // On a line without code it goes where the next line's code is.
    ASSERT_NO_FATAL_FAILURE(click(declaration));
    ASSERT_EQ(session->debugger().Breakpoints().size(), 1u);
    const unsigned placed = session->debugger().Breakpoints().front().line;
    EXPECT_GT(placed, declaration);
    EXPECT_EQ(text.breakpointLines(), (std::map<unsigned, bool>{{placed, true}}));
    ui->continueAction->trigger();
    ASSERT_TRUE(RunUntilStopped());
    EXPECT_EQ(session->debugger().LineAt(machine.pc)->line, placed);
}

// frames.c's "return product;" and its closing brace start at one address:
// the stop there names both, and both are marked.
TEST_F(SourceDebugTest, LinesThatShareAnAddressAreNamedTogether) {
    ui->pauseAction->trigger();
    session->Start(StartupImage(std::filesystem::path(GUI_FRAMES_IHX)), MachineSetup{});
    ui->Turn();
    session->debugger().AddSourceBreakpoint("frames.c", 18);
    ui->continueAction->trigger();
    ASSERT_TRUE(RunUntilStopped());
    EXPECT_TRUE(frame.findChild<QLabel*>("debugState")->text().endsWith("at frames.c:18-19"))
        << frame.findChild<QLabel*>("debugState")->text().toStdString();
    ASSERT_NO_FATAL_FAILURE(InSight(Dock(ui->callStack)));
    ASSERT_GT(ui->callStack->table().rowCount(), 0);
    EXPECT_EQ(ui->callStack->table().item(0, 2)->text(), "frames.c:18-19");
    const std::set<int> marked = MarkedBlocks(ui->source->text());
    EXPECT_TRUE(marked.contains(18) && marked.contains(19));
}

// Steps go by C line wherever there is a debug file, whatever has the
// keyboard; Step by Instruction makes them one instruction each, and the
// status bar says which.
TEST_F(SourceDebugTest, StepByInstructionIsAToggleTheStatusBarNames) {
    session->debugger().AddSourceBreakpoint("probe.c", MarkedLine("call"));
    ui->continueAction->trigger();
    ASSERT_TRUE(RunUntilStopped());
    QLabel* mode = frame.findChild<QLabel*>("stepMode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->text(), "Steps by line");
    ui->disassembly->list().setFocus();  // the keyboard elsewhere changes nothing
    ui->stepOverAction->trigger();
    EXPECT_EQ(session->lastStop()->reason, StopReason::ReachedLine);
    EXPECT_EQ(session->debugger().LineAt(machine.pc)->line, MarkedLine("total"));

    ASSERT_TRUE(ui->toolBar()->actions().contains(ui->stepByInstructionAction));
    ui->stepByInstructionAction->trigger();
    EXPECT_TRUE(ui->stepByInstructionAction->isChecked());
    EXPECT_EQ(mode->text(), "Steps by instruction");
    ui->source->text().setFocus();
    const std::uint64_t steps = session->debugger().StepsSinceReset();
    ui->stepOverAction->trigger();
    EXPECT_EQ(session->debugger().StepsSinceReset(), steps + 1);
    EXPECT_EQ(frame.findChild<QLabel*>("debugState")->text().left(21), "Stepped over, 1 step,");
    ui->stepIntoAction->trigger();
    EXPECT_EQ(session->debugger().StepsSinceReset(), steps + 2);
}

TEST_F(SourceDebugTest, AWatchOnP1StopsWhenTheFirmwareWritesIt) {
    BreakpointsPane& pane = *ui->breakpoints;
    pane.where().setText("P1");
    ASSERT_TRUE(pane.Add(true));
    ASSERT_EQ(session->debugger().Breakpoints().size(), 1u);
    EXPECT_EQ(session->debugger().Breakpoints().front().dataAddress, sfr::P1);
    ASSERT_TRUE(RunUntilStopped());
    EXPECT_EQ(session->lastStop()->reason, StopReason::Watch);
    EXPECT_EQ(session->lastStop()->newValue, machine.iram[sfr::P1]);
    // Just after the store of the line that writes the port.
    EXPECT_EQ(session->debugger().LineAt(static_cast<std::uint16_t>(machine.pc - 2))->line, MarkedLine("port"));
}

#endif

}  // namespace

}  // namespace vardek
