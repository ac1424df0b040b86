// The main frame: title, menus, toolbar, status bar, and the bars shown and
// hidden from the View menu.
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "tests/host/gui/gui_fixture.h"
#include "core/power.h"
#include "host/gui/lock_panes.h"
#include "host/run/live_debug_session.h"
#include "host/run/run_loop.h"
#include "host/sound/live_audio.h"

namespace vardek {

namespace {

struct Item {
    QString text;  // empty for a separator
    bool enabled;
    QString statusTip;
};

struct Menu {
    QString title;
    std::vector<Item> items;
};

QMenu* MenuTitled(const QString& title) {
    for (QAction* entry : Frame().menuBar()->actions()) {
        if (entry->text() == title) return entry->menu();
    }
    return nullptr;
}

QAction* MenuItem(const QString& menu, const QString& text) {
    for (QAction* item : MenuTitled(menu)->actions()) {
        if (item->text() == text) return item;
    }
    return nullptr;
}

QToolBar* ToolBar() { return Frame().findChild<QToolBar*>(); }

QStringList StatusBarTexts() {
    QStringList texts;
    for (QLabel* label : Frame().statusBar()->findChildren<QLabel*>()) texts << label->text();
    return texts;
}

// The pane that shows the host's messages: its tooltip holds them whole.
QLabel* MessagePane() {
    for (QLabel* label : Frame().statusBar()->findChildren<QLabel*>()) {
        if (label->toolTip().contains("Test image")) return label;
    }
    return nullptr;
}

std::vector<QLabel*> LockPaneLabels() {
    std::vector<QLabel*> panes;
    for (const char* name : {"capsLockPane", "numLockPane", "scrollLockPane"}) {
        panes.push_back(Frame().statusBar()->findChild<QLabel*>(name));
    }
    return panes;
}

// Drags the toolbar by its handle out of the frame, where it floats in a
// window of its own, as a user does it.
void DragToolBarOut(QToolBar& toolBar) {
    QWindow* frame = Frame().windowHandle();
    const QPoint handle = toolBar.mapTo(&Frame(), QPoint(8, toolBar.height() / 2));
    const QPoint outside = handle + QPoint(Frame().width() + 50, Frame().height() + 50);
    QTest::mousePress(frame, Qt::LeftButton, {}, handle);
    QTest::mouseMove(frame, handle + QPoint(20, 40));
    QTest::mouseMove(frame, outside);
    QTest::mouseRelease(frame, Qt::LeftButton, {}, outside);
}

}  // namespace

class MainFrame : public WindowTest {};

TEST_F(MainFrame, TitleIsTheProgramNameAndTheViewHasTheFocus) {
    EXPECT_EQ(Frame().windowTitle(), "Vardek");
    EXPECT_EQ(Frame().centralWidget(), &View());
    EXPECT_EQ(Frame().focusWidget(), &View());
    EXPECT_FALSE(Frame().windowIcon().isNull());
}

TEST(VardekApp, CarriesTheProgramsNameAndVersion) {
    EXPECT_EQ(QApplication::applicationName(), "Vardek");
    EXPECT_EQ(QApplication::applicationVersion(), "1.0.0.1");
}

TEST_F(MainFrame, ViewIsSetUpWithTheImageInProgramMemory) {
    for (std::size_t i = 0; i < countR0Loop.size(); ++i) EXPECT_EQ(machine.code[i], countR0Loop[i]);
    EXPECT_EQ(machine.code[countR0Loop.size()], 0x00);
    EXPECT_LT(machine.pc, countR0Loop.size());  // it runs the loop from address 0
}

TEST_F(MainFrame, MenusHoldTheirItemsTextsAndStates) {
    const std::vector<Menu> expected = {
        {"&File",
         {{"&Open Image...\tCtrl+O", true, "Open a firmware image, Intel HEX or raw, and run it from reset"},
          {"Recent &Images", false, ""},
          {"", false, ""},
          {"E&xit", true, "Quit the application; prompts to save documents"}}},
        {"&Edit",
         {{"&Undo\tCtrl+Z", false, "Undo the last action"},
          {"", false, ""},
          {"Cu&t\tCtrl+X", false, "Cut the selection and put it on the Clipboard"},
          {"&Copy\tCtrl+C", false, "Copy the selection and put it on the Clipboard"},
          {"&Paste\tCtrl+V", false, "Insert Clipboard contents"}}},
        {"&View",
         {{"&Toolbar", true, "Show or hide the toolbar"},
          {"&Status Bar", true, "Show or hide the status bar"},
          {"", false, ""},
          {"&Follow Image Changes", true, "Reload the running image and restart it whenever its file changes"},
          {"", false, ""},
          {"S&cope", true, "Show or hide the speaker pin's trace and the tone sounding"},
          {"&Notes", true, "Show or hide the piano roll of the tones since the last press"},
          {"Seria&l", true, "Show or hide what the firmware sends on its serial port, and a line to answer it"},
          {"Memory &Map", true, "Show or hide the RAM layout, the stack and the code size from the linker's files"},
          {"&Profile", true, "Show or hide where the firmware's time goes, per C function or line"},
          {"Lo&gic", true, "Show or hide the port pins' levels over time, from the machine's own changes"},
          {"", false, ""},
          {"&Debug Toolbar", true, "Show or hide the debug toolbar"},
          {"Disassembly", true, "Show or hide the Disassembly window"},
          {"Source", true, "Show or hide the Source window"},
          {"Registers", true, "Show or hide the Registers window"},
          {"Watch", true, "Show or hide the Watch window"},
          {"Call Stack", true, "Show or hide the Call Stack window"},
          {"Locals", true, "Show or hide the Locals window"},
          {"Memory", true, "Show or hide the Memory window"},
          {"Breakpoints", true, "Show or hide the Breakpoints window"},
          {"P&ins", true, "Show or hide the AT89C2051's pins, and drive them from outside"},
          {"Register Display", false, "Show or hide the Register Display window"},
          {"", false, ""},
          {"&Emulator Layout", true,
           "Put the register display in the middle of the window and the debug windows around it"},
          {"De&bugging Layout", true,
           "Put the source and the disassembly in the middle of the window and the register display in a window of "
           "its own"},
          {"&Reset Layout", true, "Put every window back where it first was in the present layout"}}},
        {"&Machine",
         {{"&Designed Machine", true, "Run on the designed machine: one step per instruction, no interrupts; resets"},
          {"&AT89C2051", true, "Run on the AT89C2051: machine cycles of its crystal, interrupts; resets"},
          {"", false, ""},
          {"Crystal &12 MHz", false, "The AT89C2051's crystal; the firmware runs on"},
          {"Crystal 11.0&592 MHz", false, "The AT89C2051's crystal; the firmware runs on"},
          {"Crystal &24 MHz", false, "The AT89C2051's crystal; the firmware runs on"},
          {"", false, ""},
          {"Bell Button on P1.&7", true, "Keys pull P1.7 low"},
          {"Bell Button on P3.&2 (INT0)", true, "Keys pull P3.2, the external interrupt 0 pin, low"},
          {"Bell Button on &RST", false,
           "Keys hold the AT89C2051's reset pin; letting go starts the firmware again with its RAM kept"}}},
        {"&Debug",
         {{"&Run/Continue\tF5", false, "Run the firmware in real time, or go on from where it stopped"},
          {"&Pause\tF6", true, "Stop the firmware where it is"},
          {"", false, ""},
          {"Step &Into\tF11", true,
           "Run one C line, or one instruction while stepping by instruction, going into calls"},
          {"Step &Over\tF10", true,
           "Run one C line, or one instruction while stepping by instruction, running calls to their return"},
          {"Step O&ut\tShift+F11", true, "Run until the present function returns"},
          {"Run to &Cursor\tCtrl+F10", true, "Run until the selected instruction or line is reached"},
          {"Step by I&nstruction\tCtrl+F11", true, "Step one instruction at a time rather than one C line"},
          {"", false, ""},
          {"R&eset", true, "Restart the machine from its reset values with the image loaded afresh"},
          {"Toggle &Breakpoint\tF9", true, "Set or clear a breakpoint at the selected instruction or line"},
          {"Break on Stack O&verflow", true,
           "While debugging, stop when the stack passes the top of RAM or reaches a global variable"},
          {"", false, ""},
          {"&Show Coverage", true,
           "Mark in the source and the disassembly which code has run, with the times it ran on hover"}}},
        {"&Help", {{"&About Vardek...", true, "Display program information, version number and copyright"}}},
    };
    const QList<QAction*> bar = Frame().menuBar()->actions();
    ASSERT_EQ(bar.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t m = 0; m < expected.size(); ++m) {
        SCOPED_TRACE(expected[m].title.toStdString());
        EXPECT_EQ(bar[m]->text(), expected[m].title);
        const QList<QAction*> items = bar[m]->menu()->actions();
        ASSERT_EQ(items.size(), static_cast<qsizetype>(expected[m].items.size()));
        for (qsizetype i = 0; i < items.size(); ++i) {
            const Item& want = expected[m].items[i];
            SCOPED_TRACE(want.text.toStdString());
            EXPECT_EQ(items[i]->isSeparator(), want.text.isEmpty());
            if (want.text.isEmpty()) continue;
            EXPECT_EQ(items[i]->text(), want.text);
            EXPECT_EQ(items[i]->isEnabled(), want.enabled);
            EXPECT_EQ(items[i]->statusTip(), want.statusTip);
        }
    }
    EXPECT_TRUE(MenuItem("&View", "&Toolbar")->isChecked());
    EXPECT_TRUE(MenuItem("&View", "&Status Bar")->isChecked());
    EXPECT_TRUE(MenuItem("&View", "&Follow Image Changes")->isChecked());
}

QLabel* MachinePane() { return Frame().statusBar()->findChild<QLabel*>("machinePane"); }

// Switching the model resets the machine with the image; the crystals are
// the part's, and the status bar names the machine, and so does switching
// back to the designed machine.
TEST_F(MainFrame, MachineMenuSwitchesTheModelWithAReset) {
    ASSERT_NE(MachinePane(), nullptr);
    EXPECT_EQ(MachinePane()->text(), "Designed machine");
    EXPECT_TRUE(MenuItem("&Machine", "&Designed Machine")->isChecked());
    EXPECT_TRUE(MenuItem("&Machine", "Bell Button on P1.&7")->isChecked());
    QTest::qWait(50);  // slices run
    ASSERT_GT(machine.steps, 0u);

    MenuItem("&Machine", "&AT89C2051")->trigger();
    EXPECT_EQ(machine.model, MachineModel::At89c2051);
    EXPECT_LT(machine.steps, 100000u) << "reset";
    EXPECT_EQ(Frame().debugSession().debugger().StepsSinceReset(), machine.steps) << "the debugger's count too";
    EXPECT_EQ(machine.iram[sfr::SP], 0x07) << "the part's reset values";
    EXPECT_EQ(MachinePane()->text(), "AT89C2051, 12 MHz");
    EXPECT_TRUE(MenuItem("&Machine", "Crystal &12 MHz")->isChecked());
    EXPECT_TRUE(MenuItem("&Machine", "Crystal 11.0&592 MHz")->isEnabled());

    MenuItem("&Machine", "Crystal 11.0&592 MHz")->trigger();
    EXPECT_EQ(MachinePane()->text(), "AT89C2051, 11.0592 MHz");
    QTest::qWait(50);
    EXPECT_EQ(machine.code[0], countR0Loop[0]) << "the same image runs on";

    MenuItem("&Machine", "Bell Button on P3.&2 (INT0)")->trigger();
    QTest::keyPress(&View(), Qt::Key_B);
    QTest::qWait(50);
    EXPECT_EQ(machine.iram[sfr::P3] & 0x04, 0) << "the key holds P3.2 low";
    EXPECT_FALSE(ButtonPressed());
    QTest::keyRelease(&View(), Qt::Key_B);
    QTest::qWait(50);
    MenuItem("&Machine", "Bell Button on P1.&7")->trigger();

    // On RST a held key keeps the part in reset, and its release starts the
    // firmware again with the RAM as it was.
    ASSERT_TRUE(MenuItem("&Machine", "Bell Button on &RST")->isEnabled());
    MenuItem("&Machine", "Bell Button on &RST")->trigger();
    machine.iram[0x70] = 0x5A;
    QTest::keyPress(&View(), Qt::Key_B);
    QTest::qWait(50);
    EXPECT_TRUE(ResetPinHeld());
    QTest::keyRelease(&View(), Qt::Key_B);
    QTest::qWait(50);
    EXPECT_FALSE(ResetPinHeld());
    EXPECT_EQ(machine.iram[0x70], 0x5A);

    MenuItem("&Machine", "&Designed Machine")->trigger();
    EXPECT_EQ(machine.model, MachineModel::Designed);
    EXPECT_EQ(MachinePane()->text(), "Designed machine");
    EXPECT_FALSE(MenuItem("&Machine", "Crystal &12 MHz")->isEnabled());
    EXPECT_FALSE(MenuItem("&Machine", "Bell Button on &RST")->isEnabled());
    EXPECT_TRUE(MenuItem("&Machine", "Bell Button on P1.&7")->isChecked()) << "the designed machine has no RST";
}

QLabel* PowerPane() { return Frame().statusBar()->findChild<QLabel*>("powerStatus"); }

// On the part the status bar shows the state and the average current since
// power-on; the designed machine has neither.
TEST_F(MainFrame, StatusBarShowsThePartsPowerStateAndAverageCurrent) {
    ASSERT_NE(PowerPane(), nullptr);
    EXPECT_FALSE(PowerPane()->isVisibleTo(&Frame())) << "the designed machine";

    MenuItem("&Machine", "&AT89C2051")->trigger();
    QTest::qWait(300);
    EXPECT_TRUE(PowerPane()->isVisibleTo(&Frame()));
    EXPECT_EQ(PowerPane()->text(), "running, average 5.5 mA");

    // ORL PCON,#2: power-down, from the first few cycles on.
    FirmwareImage sleeper;
    sleeper.bytes = {0x43, 0x87, 0x02, 0x80, 0xFE};
    MachineSetup part{.model = MachineModel::At89c2051};
    part.supply.powerDownMicroamps = 5;
    ASSERT_EQ(Frame().StartImage(sleeper, part), "");
    QTest::qWait(300);
    // Two cycles running, then 5 µA.
    EXPECT_TRUE(QRegularExpression(QString::fromUtf8("^power-down, average 5(\\.0\\d*)? \u00b5A$"))
                    .match(PowerPane()->text())
                    .hasMatch())
        << PowerPane()->text().toStdString();

    MenuItem("&Machine", "&Designed Machine")->trigger();
    EXPECT_FALSE(PowerPane()->isVisibleTo(&Frame()));
}

TEST_F(MainFrame, ToolbarHasCutCopyPastePrintAboutAndOnlyAboutIsEnabled) {
    QToolBar* toolBar = ToolBar();
    ASSERT_NE(toolBar, nullptr);
    EXPECT_EQ(Frame().toolBarArea(toolBar), Qt::TopToolBarArea);
    EXPECT_TRUE(toolBar->isMovable());
    EXPECT_TRUE(toolBar->isFloatable());
    EXPECT_EQ(toolBar->allowedAreas(), Qt::AllToolBarAreas);
    EXPECT_EQ(toolBar->iconSize(), QSize(16, 15));

    struct Button {
        QString toolTip;  // empty for a separator
        bool enabled;
    };
    const std::vector<Button> expected = {{"Cut", false},   {"Copy", false}, {"Paste", false}, {"", false},
                                          {"Print", false}, {"", false},     {"About", true}};
    const QList<QAction*> actions = toolBar->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actions[i]->isSeparator(), expected[i].toolTip.isEmpty());
        if (expected[i].toolTip.isEmpty()) continue;
        EXPECT_EQ(actions[i]->toolTip(), expected[i].toolTip);
        EXPECT_FALSE(actions[i]->icon().isNull());
        auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(actions[i]));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->isEnabled(), expected[i].enabled);
    }
}

TEST_F(MainFrame, AcceleratorsOfUnhandledCommandsDoNothing) {
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (QAction* action : Frame().findChildren<QAction*>()) {
        spies.push_back(std::make_unique<QSignalSpy>(action, &QAction::triggered));
    }
    const std::vector<QKeyCombination> accelerators = {
        Qt::CTRL | Qt::Key_C,   Qt::CTRL | Qt::Key_V,      Qt::ALT | Qt::Key_Backspace, Qt::SHIFT | Qt::Key_Delete,
        Qt::SHIFT | Qt::Key_F6, Qt::CTRL | Qt::Key_Insert, Qt::SHIFT | Qt::Key_Insert,  Qt::CTRL | Qt::Key_X,
        Qt::CTRL | Qt::Key_Z};  // F6, once Next Pane's, pauses the debugger
    for (QKeyCombination keys : accelerators) {
        QTest::keyClick(&View(), keys.key(), keys.keyboardModifiers());
    }
    for (const auto& spy : spies) EXPECT_EQ(spy->count(), 0) << spy->signal().toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(Frame().isVisible());
}

TEST_F(MainFrame, StatusBarShowsReadyAndTheHostMessages) {
    EXPECT_TRUE(StatusBarTexts().contains("Ready"));
    ASSERT_NE(MessagePane(), nullptr);
    const QString messages = MessagePane()->toolTip();
    EXPECT_TRUE(messages.startsWith(QString::fromStdString(testImageMessage))) << messages.toStdString();
    EXPECT_EQ(messages.contains("No sound device: running silent"), AudioIsSilent());
}

// A long message does not make the first window wider than the screen: it
// is elided to the width there is, and shows whole where there is room.
TEST_F(MainFrame, FirstSizeFitsTheScreenAndTheMessageIsElidedToFit) {
    const QRect screen = Frame().screen()->availableGeometry();
    EXPECT_LE(Frame().frameGeometry().width(), screen.width());
    EXPECT_LE(Frame().frameGeometry().height(), screen.height());

    QLabel* message = MessagePane();
    ASSERT_NE(message, nullptr);
    const QString whole = message->toolTip();
    EXPECT_TRUE(message->text().contains(QChar(0x2026))) << message->text().toStdString();
    EXPECT_LE(message->fontMetrics().horizontalAdvance(message->text()), message->contentsRect().width());

    const QSize first = Frame().size();
    Frame().resize(message->fontMetrics().horizontalAdvance(whole) + 400, first.height());
    QApplication::processEvents();
    EXPECT_EQ(message->text(), whole);
    Frame().resize(first);
    QApplication::processEvents();
    EXPECT_NE(message->text(), whole);
    EXPECT_EQ(message->toolTip(), whole);
}

// Offscreen, Qt knows nothing of the keyboard's locks: every pane is blank.
// Each shows its text only while its lock is on, at a width that does not change.
TEST_F(MainFrame, LockPanesShowOnlyTheLocksThatAreOnAndKeepTheirWidths) {
    const std::vector<QLabel*> panes = LockPaneLabels();
    std::vector<int> widths;
    for (QLabel* pane : panes) {
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->text(), "");
        widths.push_back(pane->width());
    }
    auto* lockPanes = Frame().findChild<LockPanes*>();
    ASSERT_NE(lockPanes, nullptr);
    struct Case {
        KeyboardLocks locks;
        QStringList texts;
    };
    const Case cases[] = {
        {{.caps = true, .num = false, .scroll = true}, {"CAP", "", "SCRL"}},
        {{.caps = false, .num = true, .scroll = false}, {"", "NUM", ""}},
        {{.caps = true, .num = true, .scroll = true}, {"CAP", "NUM", "SCRL"}},
        {{}, {"", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.join(",").toStdString());
        lockPanes->Show(c.locks);
        QApplication::processEvents();
        for (std::size_t i = 0; i < panes.size(); ++i) {
            EXPECT_EQ(panes[i]->text(), c.texts[i]);
            EXPECT_EQ(panes[i]->width(), widths[i]);
        }
    }
}

// Hidden while the sound has nothing to report; a glitch shows it with the
// count of the last minute.
TEST_F(MainFrame, StatusBarCountsRecentSoundGlitches) {
    auto* pane = Frame().statusBar()->findChild<QLabel*>("soundStatus");
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(audio.live, nullptr);
    LiveAudio& live = *audio.live;
    const std::uint64_t before = live.glitches().InLastMinute(live.device().PlayedSamples());

    live.glitches().Record(3, live.device().PlayedSamples());
    QTest::qWait(700);  // the pane looks twice a second
    EXPECT_TRUE(pane->isVisibleTo(&Frame()));
    // Slices that came late on a busy machine meanwhile count too.
    const QRegularExpressionMatch shown =
        QRegularExpression("^Sound: (\\d+) glitches in the last minute$").match(pane->text());
    ASSERT_TRUE(shown.hasMatch()) << pane->text().toStdString();
    EXPECT_GE(shown.captured(1).toULongLong(), before + 3);
}

TEST_F(MainFrame, ViewMenuHidesAndShowsTheBarsAndTheViewTakesTheSpace) {
    struct Bar {
        QString item;
        QWidget* widget;
    };
    for (const Bar& bar : {Bar{"&Toolbar", ToolBar()}, Bar{"&Status Bar", Frame().statusBar()}}) {
        SCOPED_TRACE(bar.item.toStdString());
        QAction* item = MenuItem("&View", bar.item);
        QApplication::processEvents();
        const int shownHeight = View().height();

        item->trigger();
        QApplication::processEvents();
        EXPECT_FALSE(bar.widget->isVisible());
        EXPECT_FALSE(item->isChecked());
        EXPECT_GT(View().height(), shownHeight);

        item->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(bar.widget->isVisible());
        EXPECT_TRUE(item->isChecked());
        EXPECT_EQ(View().height(), shownHeight);
    }
}

// A floating toolbar is a window of its own and takes the keyboard while it
// is active; the keys still ring the bell.
TEST_F(MainFrame, KeysReachTheBellWhileTheFloatingToolbarHasThem) {
    QToolBar* toolBar = ToolBar();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    DragToolBarOut(*toolBar);
    ASSERT_TRUE(toolBar->isFloating());
    QWindow* toolBarWindow = toolBar->windowHandle();
    ASSERT_NE(toolBarWindow, nullptr);

    P1() = 0xFF;
    QTest::keyPress(toolBarWindow, Qt::Key_A);
    EXPECT_TRUE(ButtonPressed());
    QTest::keyRelease(toolBarWindow, Qt::Key_A);
    EXPECT_FALSE(ButtonPressed());

    Frame().addToolBar(Qt::TopToolBarArea, toolBar);  // docked again
    QApplication::processEvents();
    EXPECT_FALSE(toolBar->isFloating());
}

TEST_F(MainFrame, ClosingTheFloatingToolbarUnchecksItsItem) {
    ToolBar()->hide();  // what the close button of a floating toolbar does
    EXPECT_FALSE(MenuItem("&View", "&Toolbar")->isChecked());
    ToolBar()->show();
    EXPECT_TRUE(MenuItem("&View", "&Toolbar")->isChecked());
}

}  // namespace vardek
