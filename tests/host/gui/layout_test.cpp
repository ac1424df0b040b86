// The window's two layouts once the debugger is in use, the View menu's
// switch between them, and the layout put back after a restart.
#include <QAction>
#include <QDockWidget>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <gtest/gtest.h>

#include <map>

#include "host/gui/debug_ui.h"
#include "host/gui/layout_switch.h"
#include "host/run/live_debug_session.h"
#include "tests/host/gui/gui_fixture.h"

namespace vardek {

namespace {

DebugUi& Ui() { return Frame().debugUi(); }
LayoutSwitch& Layouts() { return Ui().layouts(); }
QDockWidget& DockOf(QWidget& pane) { return *Ui().docks()[pane.objectName() == "sourcePane" ? 1 : 0]; }

void CloseAsTheUserDoes() {
    QCloseEvent close;
    QApplication::sendEvent(&Frame(), &close);
}

class LayoutTest : public ActiveWindowTest {
protected:
    // F6, as a user starts debugging.
    void Pause() {
        QTest::keyClick(&View(), Qt::Key_F6);
        QApplication::processEvents();
        ASSERT_TRUE(Frame().debugSession().paused());
    }
};

void ExpectDebuggingLayout() {
    EXPECT_EQ(Layouts().current(), Layout::Debugging);
    EXPECT_TRUE(Layouts().debuggingAction()->isChecked());
    EXPECT_EQ(Frame().centralWidget(), &Layouts().codeTabs());
    EXPECT_EQ(Layouts().codeTabs().widget(0), Ui().source);
    EXPECT_EQ(Layouts().codeTabs().widget(1), Ui().disassembly);
    EXPECT_EQ(Layouts().registerDisplayDock().widget(), &View());
    EXPECT_TRUE(Layouts().registerDisplayDock().isVisible());
    for (QWidget* pane : {static_cast<QWidget*>(Ui().source), static_cast<QWidget*>(Ui().disassembly)}) {
        EXPECT_FALSE(DockOf(*pane).isVisible());
        EXPECT_FALSE(DockOf(*pane).toggleViewAction()->isVisible()) << "an empty dock offered in the View menu";
    }
    EXPECT_TRUE(View().hasFocus()) << "the bell lost the keyboard";
}

void ExpectEmulatorLayout() {
    EXPECT_EQ(Layouts().current(), Layout::Emulator);
    EXPECT_TRUE(Layouts().emulatorAction()->isChecked());
    EXPECT_EQ(Frame().centralWidget(), &View());
    EXPECT_FALSE(Layouts().registerDisplayDock().isVisible());
    EXPECT_FALSE(Layouts().registerDisplayDock().toggleViewAction()->isVisible());
    EXPECT_EQ(Ui().docks()[0]->widget(), Ui().disassembly);
    EXPECT_EQ(Ui().docks()[1]->widget(), Ui().source);
    for (QDockWidget* dock : Ui().docks()) EXPECT_TRUE(dock->isVisible()) << dock->objectName().toStdString();
    EXPECT_TRUE(View().hasFocus()) << "the bell lost the keyboard";
}

}  // namespace

// Until the user debugs, the window is the start-up one.
TEST_F(LayoutTest, TheFirstPauseBringsUpTheDebuggingLayoutAndTheMenuSwitchesBackAndForth) {
    EXPECT_EQ(Frame().centralWidget(), &View());
    EXPECT_EQ(Layouts().current(), Layout::Emulator);
    Pause();
    ExpectDebuggingLayout();
    for (QDockWidget* dock : Ui().docks()) {
        if (dock->widget() != nullptr) {
            EXPECT_TRUE(dock->isVisible()) << dock->objectName().toStdString();
        }
    }

    Layouts().emulatorAction()->trigger();
    QApplication::processEvents();
    ExpectEmulatorLayout();

    // Each layout comes back as the user left it.
    Layouts().debuggingAction()->trigger();
    QApplication::processEvents();
    ExpectDebuggingLayout();
    QDockWidget* memory = Ui().docks()[6];
    memory->hide();
    Layouts().emulatorAction()->trigger();
    Layouts().debuggingAction()->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(memory->isVisible());

    // Reset Layout puts back what the user closed.
    Layouts().resetAction()->trigger();
    QApplication::processEvents();
    ExpectDebuggingLayout();
    EXPECT_TRUE(memory->isVisible());
    EXPECT_TRUE(Ui().toolBar()->isVisible());
}

// 1280 x 800: 80 columns of C, PSW with its flags and a row of 16 bytes of
// memory, each whole.
TEST_F(LayoutTest, TheDebuggingLayoutAt1280By800ShowsEachPaneWhole) {
    Frame().resize(1280, 800);
    QApplication::processEvents();
    Pause();
    QApplication::processEvents();

    QPlainTextEdit& source = Ui().source->text();
    EXPECT_GE(source.viewport()->width(), source.fontMetrics().horizontalAdvance(QString(80, u'x')));

    QTableView& memory = Ui().memory->view();
    EXPECT_LE(memory.horizontalHeader()->sectionViewportPosition(15) + memory.horizontalHeader()->sectionSize(15),
              memory.viewport()->width())
        << "the 16th byte of a row is cut off";

    QTableWidget& registers = Ui().registers->table();
    for (int row = 0; row < registers.rowCount(); ++row) {
        if (registers.item(row, 0)->text() != "PSW") continue;
        const QString psw = registers.item(row, 1)->text();
        EXPECT_LE(registers.fontMetrics().horizontalAdvance(psw) + 8,
                  registers.viewport()->width() - registers.columnViewportPosition(1))
            << psw.toStdString();
    }
}

// The layout and every dock's place and size, as closed, after a restart.
TEST_F(LayoutTest, IsPutBackExactlyAfterARestart) {
    Frame().resize(790, 590);  // the offscreen screen's 800 x 600 holds it
    QApplication::processEvents();
    Pause();
    Ui().docks()[3]->hide();  // Watch
    Frame().resizeDocks({Ui().docks()[6]}, {230}, Qt::Vertical);
    QApplication::processEvents();
    std::map<QString, QRect> before;
    for (QDockWidget* dock : Frame().findChildren<QDockWidget*>())
        if (dock->isVisible()) before[dock->objectName()] = dock->geometry();
    ASSERT_GE(before.size(), 6u);
    CloseAsTheUserDoes();

    App().ExitInstance();
    App().InitInstance(CountingFirmware());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    QApplication::processEvents();
    EXPECT_EQ(Layouts().current(), Layout::Debugging);
    EXPECT_EQ(Frame().centralWidget(), &Layouts().codeTabs());
    std::map<QString, QRect> after;
    for (QDockWidget* dock : Frame().findChildren<QDockWidget*>())
        if (dock->isVisible()) after[dock->objectName()] = dock->geometry();
    EXPECT_EQ(after, before);

    // Debugging again keeps the layout as it was put back.
    Pause();
    EXPECT_FALSE(Ui().docks()[3]->isVisible());
}

}  // namespace vardek
