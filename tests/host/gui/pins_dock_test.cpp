// The Pins dock: hidden at start-up, nothing but a note on the designed
// machine, and on the AT89C2051 the pins as the core has them, driven from
// outside by a click or a level in volts; the Registers dock's power state.
#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "core/pins.h"
#include "host/gui/debug_ui.h"
#include "host/gui/pins_pane.h"
#include "host/run/live_debug_session.h"
#include "tests/host/gui/gui_fixture.h"

namespace vardek {

namespace {

DebugUi& Ui() { return Frame().debugUi(); }
PinsPane& Pins() { return *Ui().pins; }
LiveDebugSession& Session() { return Frame().debugSession(); }

// The row of the pin named so ("P3.4").
int PinRow(const QString& name) {
    QTableWidget& table = Pins().table();
    for (int row = 0; row < table.rowCount(); ++row)
        if (table.item(row, PinsPane::pinColumn)->text() == name) return row;
    return -1;
}

QString Cell(const QString& pin, int column) {
    const int row = PinRow(pin);
    return row < 0 ? QString() : Pins().table().item(row, column)->text();
}

QString RegisterText(const QString& name) {
    QTableWidget& table = Ui().registers->table();
    for (int row = 0; row < table.rowCount(); ++row)
        if (table.item(row, 0)->text() == name) return table.item(row, 1)->text();
    return {};
}

// The Pins dock shown from the View menu, the counting firmware paused on
// the part, so that the test changes the pins alone.
class PinsDockTest : public ActiveWindowTest {
protected:
    void OnThePart() {
        ASSERT_EQ(Frame().StartImage(CountingFirmware(), MachineSetup{MachineModel::At89c2051, 12'000'000}), "");
        Ui().pauseAction->trigger();
        Ui().pinsDock()->toggleViewAction()->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(Pins().table().isVisible());
    }
};

}  // namespace

TEST_F(PinsDockTest, HiddenAtStartUpAndANoteAloneOnTheDesignedMachine) {
    EXPECT_FALSE(Ui().pinsDock()->isVisible());
    QAction* item = Ui().pinsDock()->toggleViewAction();
    EXPECT_EQ(item->text(), "P&ins");
    item->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(Pins().designedNote().isVisible());
    EXPECT_TRUE(Pins().designedNote().text().startsWith("The pins are the AT89C2051's"));
    EXPECT_FALSE(Pins().table().isVisible());
    Pins().ToggleDrive(0);
    EXPECT_EQ(PinDrive({1, 0}), OutsideDrive::None) << "the designed machine has no pins to drive";
}

// Every pin named, with its function; what the core has, shown.
TEST_F(PinsDockTest, TheTableShowsThePinsAsTheCoreHasThem) {
    ASSERT_NO_FATAL_FAILURE(OnThePart());
    QTableWidget& table = Pins().table();
    ASSERT_EQ(table.rowCount(), 15);
    EXPECT_EQ(table.item(0, PinsPane::pinColumn)->text(), "P1.0");
    EXPECT_EQ(table.item(14, PinsPane::pinColumn)->text(), "P3.7");
    EXPECT_EQ(Cell("P1.0", PinsPane::functionColumn), "AIN0");
    EXPECT_EQ(Cell("P3.2", PinsPane::functionColumn), "INT0");
    EXPECT_EQ(Cell("P3.5", PinsPane::functionColumn), "T1");
    EXPECT_EQ(Cell("P1.0", PinsPane::readsColumn), "1, floating") << "no pull-up, nothing driving it";
    EXPECT_EQ(Cell("P3.4", PinsPane::readsColumn), "1");

    DrivePin({3, 4}, OutsideDrive::Low);
    SetAnalogInput(1, 2.5);
    Session().NoteEdit();  // as the console does, from outside the window: the next turn shows it
    ASSERT_TRUE(QTest::qWaitFor([] { return Cell("P3.4", PinsPane::driveColumn) != "none"; }, 5000));
    EXPECT_EQ(Cell("P3.4", PinsPane::latchColumn), "1");
    EXPECT_EQ(Cell("P3.4", PinsPane::driveColumn), "0");
    EXPECT_EQ(Cell("P3.4", PinsPane::readsColumn), "0");
    EXPECT_EQ(Cell("P1.1", PinsPane::driveColumn), "2.50 V");
    EXPECT_EQ(Pins().voltsTyped(1).text(), "2.50");
    EXPECT_EQ(Pins().voltsDragged(1).value(), 250);
}

// A click on a pin's Outside cell: 0, then 1, then none again.
TEST_F(PinsDockTest, AClickDrivesThePinInTheCore) {
    ASSERT_NO_FATAL_FAILURE(OnThePart());
    QTableWidget& table = Pins().table();
    const int row = PinRow("P3.3");
    ASSERT_GE(row, 0);
    const auto click = [&] {
        const QRect cell = table.visualRect(table.model()->index(row, PinsPane::driveColumn));
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell.center());
    };
    for (OutsideDrive expected : {OutsideDrive::Low, OutsideDrive::High, OutsideDrive::None}) {
        click();
        EXPECT_EQ(PinDrive({3, 3}), expected);
    }
    click();
    EXPECT_EQ(Cell("P3.3", PinsPane::driveColumn), "0");
    EXPECT_EQ(Cell("P3.3", PinsPane::readsColumn), "0");
    // A pin at a level in volts is let go.
    SetAnalogInput(0, 3.0);
    Pins().ToggleDrive(PinRow("P1.0"));
    EXPECT_EQ(AnalogInput(0), std::nullopt);
    EXPECT_EQ(PinDrive({1, 0}), OutsideDrive::None);
}

// Volts typed or dragged for AIN0 and AIN1; outside 0.00-5.00 V refused.
TEST_F(PinsDockTest, VoltsAreTypedOrDraggedAndRefusedOutsideTheSupply) {
    ASSERT_NO_FATAL_FAILURE(OnThePart());
    QLineEdit& typed = Pins().voltsTyped(0);
    typed.setText("2.75");
    QTest::keyClick(&typed, Qt::Key_Return);
    EXPECT_EQ(AnalogInput(0), 2.75);
    EXPECT_EQ(Cell("P1.0", PinsPane::driveColumn), "2.75 V");
    const QLabel* state = Frame().findChild<QLabel*>("debugState");
    for (const char* refused : {"5.01", "-0.5", "12", "volts", "", "nan"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(Pins().SetVolts(0, refused));
        EXPECT_EQ(AnalogInput(0), 2.75) << "a refused level changed the pin";
        EXPECT_TRUE(state->text().contains("give 0.00 to 5.00 V")) << state->text().toStdString();
    }
    EXPECT_TRUE(Pins().SetVolts(0, "5 V"));
    EXPECT_EQ(AnalogInput(0), 5.0);

    Pins().voltsDragged(1).setValue(125);  // as a drag leaves it
    EXPECT_EQ(AnalogInput(1), 1.25);
    EXPECT_EQ(Cell("P1.1", PinsPane::driveColumn), "1.25 V");
}

// On the part the Registers dock shows the power state, which follows PCON
// and is not set there.
TEST_F(PinsDockTest, TheRegistersDockShowsThePowerState) {
    ASSERT_NO_FATAL_FAILURE(OnThePart());
    Ui().docks()[2]->show();
    QApplication::processEvents();
    EXPECT_EQ(RegisterText("state"), "running");
    machine.iram[sfr::PCON] |= pcon::IDL;
    Session().NoteEdit();
    EXPECT_TRUE(QTest::qWaitFor([] { return RegisterText("state") == "idle"; }, 5000));
    QTableWidget& table = Ui().registers->table();
    for (int row = 0; row < table.rowCount(); ++row) {
        if (table.item(row, 0)->text() == "state") {
            EXPECT_FALSE(table.item(row, 1)->flags() & Qt::ItemIsEditable);
        }
    }
}

}  // namespace vardek
