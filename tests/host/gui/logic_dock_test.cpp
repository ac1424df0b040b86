// The Logic dock: hidden at start-up and recording only while open; on the
// demo doorbells (designed and the part) the speaker's edges at a note's
// period and a trigger that freezes the view; zoom, drag, follow and the
// cursors under the mouse; a history afresh with each image and reset; the
// pins chosen and their order kept for the next window; the units it shows.
#include <QDockWidget>
#include <QListWidget>
#include <QMenuBar>
#include <QWheelEvent>
#include <algorithm>
#include <vector>

#include "core/pin_record.h"
#include "host/gui/debug_ui.h"
#include "host/gui/logic_dock.h"
#include "host/image/image_file.h"
#include "host/run/machine_run.h"
#include "host/gui/pin_monitor.h"
#include "tests/host/gui/gui_fixture.h"

namespace vardek {

namespace {

constexpr unsigned speakerPin = 2;  // P1.2
constexpr int waitMs = 30'000;      // generous: the machine may be loaded

// CPL P1.2; SJMP back to it: a square wave of four steps a period.
FirmwareImage ToggleFirmware() {
    FirmwareImage image;
    image.bytes = {0xB2, 0x92, 0x80, 0xFC};
    return image;
}

class LogicDockTest : public WindowTest {
protected:
    LogicDock& Logic() { return Frame().logic(); }
    void Open() {
        Logic().dock().show();
        QApplication::processEvents();
    }
    std::vector<unsigned> ListedPins() {
        std::vector<unsigned> pins;
        for (int row = 0; row < Logic().pinList().count(); ++row)
            pins.push_back(Logic().pinList().item(row)->data(Qt::UserRole).toUInt());
        return pins;
    }
    void WaitForEdges(std::size_t count) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return Logic().history().EdgesIn(speakerPin, 0, Logic().history().NewestClock() + 1).size() >= count;
            },
            waitMs));
    }
};

TEST_F(LogicDockTest, HiddenAtStartUpAndRecordingOnlyWhileOpen) {
    EXPECT_FALSE(Logic().dock().isVisible());
    EXPECT_EQ(Frame().dockWidgetArea(&Logic().dock()), Qt::RightDockWidgetArea);
    EXPECT_FALSE(PinRecordOn());
    Open();
    EXPECT_TRUE(PinRecordOn());
    Logic().dock().hide();
    QApplication::processEvents();
    EXPECT_FALSE(PinRecordOn());
}

// Rising edges a steady run of periods apart give a tone the speaker
// played as the sound samples heard it; the trigger stops the view at its
// edge while the machine runs on.
#ifdef DEMO_HEX
TEST_F(LogicDockTest, OnTheDemoDoorbellsTheSpeakersEdgesAreAtTheTonesPeriodAndATriggerFreezesTheView) {
    const PinMonitor* monitor = Frame().findChild<PinMonitor*>();
    ASSERT_NE(monitor, nullptr);
    const auto heard = [&](double hertz) {
        const auto near = [&](double other) { return std::abs(other - hertz) <= 0.005 * hertz; };
        const auto sounding = monitor->Sounding();
        return (sounding && near(sounding->frequency)) ||
               std::any_of(monitor->RollTones().begin(), monitor->RollTones().end(),
                           [&](const HeardTone& tone) { return near(tone.frequency); });
    };
    for (const auto& [hex, model] : {std::pair{DEMO_HEX, MachineModel::Designed},
                                     std::pair{DEMO_PART_HEX, MachineModel::At89c2051}}) {
        SCOPED_TRACE(hex);
        MachineSetup setup;
        setup.model = model;
        ASSERT_EQ(Frame().StartImage(LoadImage(hex), setup), "");
        Open();
        Frame().run().PressButton();  // held to the end: the bell rings on
        WaitForEdges(50);

        Logic().Arm(speakerPin, Edge::Rising);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Logic().armed(); }, waitMs))
            << Logic().statusText().toStdString();
        EXPECT_TRUE(Logic().statusText().startsWith("Triggered at ")) << Logic().statusText().toStdString();
        const std::optional<std::uint64_t> mark = Logic().trace().mark();
        ASSERT_TRUE(mark);
        EXPECT_FALSE(Logic().trace().following());
        EXPECT_NEAR(Logic().trace().Right() - Logic().trace().Span() / 2, static_cast<double>(*mark), 1);
        const double frozenRight = Logic().trace().Right();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Logic().trace().now() > frozenRight; }, waitMs));
        EXPECT_EQ(Logic().trace().Right(), frozenRight);

        WaitForEdges(Logic().history().EdgesIn(speakerPin, 0, *mark).size() + 80);
        std::vector<std::uint64_t> rising{*mark};
        while (rising.size() < 40) {
            const auto next = Logic().history().FirstEdgeAfter(speakerPin, Edge::Rising, rising.back());
            ASSERT_TRUE(next);
            rising.push_back(*next);
        }
        const auto period = [&](std::size_t at) { return static_cast<double>(rising[at + 1] - rising[at]); };
        std::optional<std::size_t> steadyFrom;
        for (std::size_t k = 0; k + 9 < rising.size() && !steadyFrom; ++k) {
            bool steady = true;
            for (std::size_t at = k + 1; at < k + 8; ++at)
                steady = steady && std::abs(period(at) - period(k)) <= 0.01 * period(k) + 1;
            if (steady) steadyFrom = k;
        }
        ASSERT_TRUE(steadyFrom) << "eight steady periods among the first forty";
        Logic().trace().SetCursors(rising[*steadyFrom], rising[*steadyFrom + 8]);
        const double hertz = 8 / (Logic().history().Seconds(rising[*steadyFrom + 8]) -
                                  Logic().history().Seconds(rising[*steadyFrom]));
        EXPECT_TRUE(QTest::qWaitFor([&] { return heard(hertz); }, waitMs)) << hertz << " Hz";
        EXPECT_TRUE(Logic().cursorText().endsWith("1/(B−A) " + FrequencyText(hertz / 8)))
            << Logic().cursorText().toStdString();
        Frame().run().ReleaseButton();
        Logic().dock().hide();
    }
}
#endif

TEST_F(LogicDockTest, ZoomDragFollowAndCursorsUnderTheMouse) {
    ASSERT_EQ(Frame().StartImage(ToggleFirmware(), MachineSetup{}), "");
    Logic().dock().setFloating(true);
    Logic().dock().resize(900, 500);
    Open();
    WaitForEdges(5000);  // more history than the view spans
    LogicTrace& trace = Logic().trace();
    for (int row = 0; row < Logic().pinList().count(); ++row) {
        QListWidgetItem* item = Logic().pinList().item(row);
        if (item->data(Qt::UserRole).toUInt() != speakerPin) item->setCheckState(Qt::Unchecked);
    }
    ASSERT_EQ(trace.pins(), std::vector<unsigned>{speakerPin});  // one row: every click is on P1.2
    EXPECT_EQ(Logic().scaleText(), "1 ms/div");
    EXPECT_TRUE(trace.following());

    const QPoint middle = trace.rect().center();
    QWheelEvent zoomIn(middle, trace.mapToGlobal(middle), {}, QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
    QApplication::sendEvent(&trace, &zoomIn);
    EXPECT_EQ(Logic().scaleText(), "200 µs/div");
    EXPECT_TRUE(trace.following()) << "a zoom while following keeps the newest time in view";

    QTest::mousePress(&trace, Qt::LeftButton, {}, middle);
    QTest::mouseMove(&trace, middle + QPoint(120, 0));
    QTest::mouseRelease(&trace, Qt::LeftButton, {}, middle + QPoint(120, 0));
    EXPECT_FALSE(trace.following());
    EXPECT_TRUE(Logic().statusText().startsWith("Looking back")) << Logic().statusText().toStdString();
    EXPECT_FALSE(trace.cursorA()) << "a drag places no cursor";

    // The toggle's edges are two steps apart, far closer than the snap's
    // reach at this zoom: each cursor sits on an edge.
    QTest::mouseClick(&trace, Qt::LeftButton, {}, middle);
    QTest::mouseClick(&trace, Qt::RightButton, {}, middle + QPoint(100, 0));
    ASSERT_TRUE(trace.cursorA() && trace.cursorB());
    EXPECT_LT(*trace.cursorA(), *trace.cursorB());
    EXPECT_EQ(Logic().history().EdgesIn(speakerPin, *trace.cursorA(), *trace.cursorA() + 1).size(), 1u);
    EXPECT_EQ(Logic().history().EdgesIn(speakerPin, *trace.cursorB(), *trace.cursorB() + 1).size(), 1u);
    EXPECT_TRUE(Logic().cursorText().contains("B−A ")) << Logic().cursorText().toStdString();

    QTest::keyClick(&trace, Qt::Key_End);
    EXPECT_TRUE(trace.following());
    EXPECT_TRUE(Logic().statusText().startsWith("Following")) << Logic().statusText().toStdString();
}

TEST_F(LogicDockTest, AnImageOrAResetStartsTheHistoryAfresh) {
    ASSERT_EQ(Frame().StartImage(ToggleFirmware(), MachineSetup{}), "");
    Open();
    WaitForEdges(100);
    Logic().trace().SetCursors(Logic().history().OldestClock(), std::nullopt);
    ASSERT_EQ(Frame().StartImage(ToggleFirmware(), MachineSetup{}), "");
    EXPECT_EQ(Logic().history().origin(), PinRecordNow().clock);
    EXPECT_LE(Logic().history().size(), 1u);
    EXPECT_FALSE(Logic().trace().cursorA());
    EXPECT_EQ(Logic().history().Seconds(Logic().trace().now()), 0.0) << "time 0 is the machine's start";

    WaitForEdges(100);
    Frame().debugUi().resetAction->trigger();
    EXPECT_EQ(Logic().history().origin(), PinRecordNow().clock);
    EXPECT_LE(Logic().history().size(), 1u);
}

TEST_F(LogicDockTest, ThePinsChosenAndTheirOrderSurviveARestartOfTheWindow) {
    QListWidget& list = Logic().pinList();
    ASSERT_EQ(list.count(), 16);
    EXPECT_EQ(list.item(2)->text(), "P1.2 speaker");
    EXPECT_EQ(list.item(7)->text(), "P1.7 bell");
    EXPECT_EQ(list.item(8)->text(), "P3.0") << "the designed machine has no serial port";
    list.item(15)->setCheckState(Qt::Unchecked);  // P3.7
    list.setCurrentRow(2);
    Logic().MovePin(-1);
    Logic().MovePin(-1);
    const std::vector<unsigned> order = ListedPins();
    EXPECT_EQ(order.front(), speakerPin);
    EXPECT_EQ(Logic().trace().pins().size(), 15u);

    App().ExitInstance();
    App().InitInstance(CountingFirmware());
    EXPECT_EQ(ListedPins(), order);
    EXPECT_EQ(Logic().pinList().item(15)->checkState(), Qt::Unchecked);
    std::vector<unsigned> shown = order;
    shown.pop_back();
    EXPECT_EQ(Logic().trace().pins(), shown);
}

// The part's pins by their use, and the bell's label follows the Machine
// menu's choice of pin with the history kept.
TEST_F(LogicDockTest, ThePartsPinsAreNamedByTheirUseAndTheBellFollowsItsPin) {
    MachineSetup part;
    part.model = MachineModel::At89c2051;
    ASSERT_EQ(Frame().StartImage(ToggleFirmware(), part), "");
    Open();
    QListWidget& list = Logic().pinList();
    EXPECT_EQ(list.item(8)->text(), "P3.0 RXD");
    EXPECT_EQ(list.item(14)->text(), "P3.6 comparator");
    EXPECT_EQ(list.item(7)->text(), "P1.7 bell");
    WaitForEdges(100);
    const auto origin = Logic().history().origin();
    QAction* onInt0 = nullptr;
    for (QAction* item : Frame().findChildren<QAction*>())
        if (item->text() == "Bell Button on P3.&2 (INT0)") onInt0 = item;
    ASSERT_NE(onInt0, nullptr);
    onInt0->trigger();
    EXPECT_EQ(list.item(10)->text(), "P3.2 INT0 bell");
    EXPECT_EQ(list.item(7)->text(), "P1.7");
    EXPECT_EQ(Logic().history().origin(), origin) << "the machine ran on";
}

TEST(LogicUnits, TimesSpansAndFrequencies) {
    const std::pair<double, const char*> spans[] = {
        {250e-6, "250.000 µs"}, {1.5e-3, "1.500 ms"}, {2.0, "2.000 s"}, {1234.5, "1,234.500 s"},
        {-4e-6, "-4.000 µs"},   {0, "0.000 µs"},
    };
    for (const auto& [seconds, text] : spans) EXPECT_EQ(SpanText(seconds), QString::fromUtf8(text));
    EXPECT_EQ(TimeText(12.3456789), "12.345679 s");
    EXPECT_EQ(TimeText(4321.0), "4,321.000000 s");
    EXPECT_EQ(FrequencyText(4000), "4.000 kHz");
    EXPECT_EQ(FrequencyText(523.251), "523.25 Hz");
    MachineSetup part{.model = MachineModel::At89c2051, .button = BellPin::P3_2};
    EXPECT_EQ(LogicPinName(10, part), "P3.2 INT0 bell");
    EXPECT_EQ(LogicPinName(7, part), "P1.7");
    EXPECT_EQ(LogicPinName(2, MachineSetup{}), "P1.2 speaker");
    EXPECT_EQ(LogicPinName(14, MachineSetup{}), "P3.6");
}

}  // namespace

}  // namespace vardek
