// The docks that watch the speaker pin: the monitor fed by hand through its
// own slice feed, the Scope's trigger, readout and zoom, the Notes roll, and
// both docks in the running window.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>

#include "tests/host/gui/gui_fixture.h"
#include "host/gui/notes_dock.h"
#include "host/gui/pin_monitor.h"
#include "tests/host/pin_signal.h"
#include "host/gui/scope_dock.h"
#include "host/run/slice_feed.h"

namespace vardek {

namespace {

constexpr double sliceSeconds = 0.02;

// A monitor with a feed of its own, played slice by slice as the run loop
// would, each slice taken before the next is published.
class MonitorTest : public ::testing::Test {
protected:
    void Play(const std::vector<std::uint8_t>& samples) {
        for (std::size_t at = 0; at + samplesPerSlice <= samples.size(); at += samplesPerSlice) {
            PublishOnly(std::span(samples).subspan(at).first<samplesPerSlice>());
            monitor.Poll();
        }
    }
    void PublishOnly(std::span<const std::uint8_t, samplesPerSlice> slice) { feed.Publish(slice); }
    void Press() { feed.MarkPress(); }

    SliceFeed feed;
    PinMonitor monitor{feed};
};

std::vector<std::uint8_t> Tune() {
    return PinSignal().Rest(0.1).Tone(523.25, 0.5).Rest(0.2).Tone(659.26, 0.3).Rest(0.2).Samples();
}

bool IsColour(const QImage& image, int x, int y, QColor colour) {
    const QColor pixel = image.pixelColor(x, y);
    return std::abs(pixel.red() - colour.red()) < 8 && std::abs(pixel.green() - colour.green()) < 8 &&
           std::abs(pixel.blue() - colour.blue()) < 8;
}

// Counts a widget's events of one type: its paints, say.
class EventCounter : public QObject {
public:
    explicit EventCounter(QWidget* widget, QEvent::Type type = QEvent::Paint) : type_(type) {
        widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) ++count;
        return false;
    }

private:
    QEvent::Type type_;
};

}  // namespace

TEST_F(MonitorTest, ReportsTheToneSoundingAndRollsTheTonesHeard) {
    const auto tune = Tune();
    Play(std::vector<std::uint8_t>(tune.begin(), tune.begin() + 20 * samplesPerSlice));  // 0.4 s
    ASSERT_TRUE(monitor.Sounding());
    EXPECT_NEAR(monitor.Sounding()->frequency, 523.25, 0.5);
    EXPECT_NEAR(monitor.Sounding()->start, 0.1, 0.001);
    EXPECT_TRUE(monitor.RollTones().empty());
    EXPECT_DOUBLE_EQ(monitor.Now(), 0.4);
    EXPECT_EQ(monitor.History().size(), PinMonitor::historySamples);
    EXPECT_TRUE(std::equal(monitor.History().begin(), monitor.History().end(),
                           tune.begin() + 20 * samplesPerSlice - PinMonitor::historySamples));

    Play(std::vector<std::uint8_t>(tune.begin() + 20 * samplesPerSlice, tune.end()));
    EXPECT_FALSE(monitor.Sounding());
    ASSERT_EQ(monitor.RollTones().size(), 2u);
    EXPECT_NEAR(monitor.RollTones()[0].start, 0.1, 0.001);
    EXPECT_NEAR(monitor.RollTones()[0].duration, 0.5, 0.002);
    EXPECT_NEAR(monitor.RollTones()[1].start, 0.8, 0.001);
    EXPECT_NEAR(monitor.RollTones()[1].frequency, 659.26, 0.5);
}

TEST_F(MonitorTest, APressStartsTheRollAfreshAndATuneAcrossItStays) {
    const auto tune = PinSignal().Tone(440, 0.3).Rest(0.1).Tone(880, 0.4).Rest(0.1).Samples();
    Play(std::vector<std::uint8_t>(tune.begin(), tune.begin() + 25 * samplesPerSlice));  // into the second tone
    ASSERT_EQ(monitor.RollTones().size(), 1u);

    Press();
    Play(std::vector<std::uint8_t>(tune.begin() + 25 * samplesPerSlice, tune.end()));
    EXPECT_DOUBLE_EQ(monitor.RollStart(), 0.5);
    ASSERT_EQ(monitor.RollTones().size(), 1u) << "the 440 Hz tone went with the press";
    EXPECT_NEAR(monitor.RollTones()[0].frequency, 880, 1);
    EXPECT_NEAR(monitor.RollTones()[0].start, 0.4, 0.001) << "sounding at the press, it stays whole";
}

TEST_F(MonitorTest, ARestartOfTheMachineStartsTheRollAndTheTonesAfresh) {
    const auto tune = PinSignal().Tone(440, 0.3).Rest(0.1).Tone(880, 0.4).Rest(0.1).Samples();
    Play(std::vector<std::uint8_t>(tune.begin(), tune.begin() + 25 * samplesPerSlice));
    feed.MarkRestart();
    Play(std::vector<std::uint8_t>(tune.begin() + 25 * samplesPerSlice, tune.end()));
    EXPECT_DOUBLE_EQ(monitor.RollStart(), 0.5);
    ASSERT_EQ(monitor.RollTones().size(), 1u);
    EXPECT_NEAR(monitor.RollTones()[0].start, 0.5, 0.002) << "what sounded before the restart is not this tone";
    EXPECT_NEAR(monitor.RollTones()[0].end(), 0.8, 0.002);
}

TEST_F(MonitorTest, SlicesTheFeedDroppedBreakTheToneButNotTheTimeLine) {
    const auto tone = PinSignal().Tone(500, 2.0).Samples();
    // 70 slices with no reader: the ring holds 64, the rest are dropped.
    for (std::size_t slice = 0; slice < 70; ++slice) {
        PublishOnly(std::span(tone).subspan(slice * samplesPerSlice).first<samplesPerSlice>());
    }
    monitor.Poll();
    EXPECT_NEAR(monitor.Now(), 64 * sliceSeconds, 1e-9);
    Play(std::vector<std::uint8_t>(tone.begin() + 70 * samplesPerSlice, tone.end()));
    EXPECT_NEAR(monitor.Now(), 2.0, 1e-9) << "dropped slices still count";
    ASSERT_EQ(monitor.RollTones().size(), 1u) << "the tone before the gap";
    EXPECT_NEAR(monitor.RollTones()[0].end(), 64 * sliceSeconds, 0.002);
    ASSERT_TRUE(monitor.Sounding()) << "the tone after it";
    EXPECT_NEAR(monitor.Sounding()->start, 70 * sliceSeconds, 0.002);
}

TEST(ScopeTrigger, StartsAtTheLatestRisingEdgeThatLeavesAWholeWindow) {
    const auto at = [](std::initializer_list<int> levels) {
        std::deque<std::uint8_t> history;
        for (int level : levels) history.push_back(level ? 128 : 110);
        return history;
    };
    EXPECT_EQ(TriggeredWindowStart(at({0, 1, 1, 0, 1, 1, 0, 1, 1}), 3), 4u);
    EXPECT_EQ(TriggeredWindowStart(at({0, 1, 1, 0, 1, 1, 0, 1, 1}), 2), 7u);
    EXPECT_EQ(TriggeredWindowStart(at({0, 1, 1, 0, 1, 1, 0, 1, 1}), 6), 1u);
    EXPECT_EQ(TriggeredWindowStart(at({1, 1, 0, 0, 0, 0}), 3), 3u) << "no rising edge: the latest samples";
    EXPECT_EQ(TriggeredWindowStart(at({1, 1, 1}), 3), 0u);
    EXPECT_EQ(TriggeredWindowStart(at({0, 1}), 5), 0u) << "less than a window";
}

TEST_F(MonitorTest, ScopeReadsTheToneOrSilenceAndDrawsFromARisingEdge) {
    ScopeDock dock(monitor);
    dock.resize(640, 200);
    dock.show();
    EXPECT_EQ(dock.readout(), "silence");
    EXPECT_EQ(dock.findChild<QLabel*>()->text(), "silence");

    // 100 samples a period, so the pitch is exact.
    const auto tune = PinSignal().Rest(0.1).Tone(441, 0.3).Rest(0.4).Samples();
    Play(std::vector<std::uint8_t>(tune.begin(), tune.begin() + 20 * samplesPerSlice));
    EXPECT_EQ(dock.readout(), "A4 441.0 Hz +4 ct");
    EXPECT_EQ(dock.findChild<QLabel*>()->text(), "A4 441.0 Hz +4 ct");

    auto* trace = dock.findChild<ScopeTrace*>();
    const QImage image = trace->grab().toImage();
    const QColor traceColour(80, 255, 110);
    const int firstColumn = 5;
    int traceRow = -1;
    for (int y = 0; y < image.height() && traceRow < 0; ++y) {
        if (IsColour(image, firstColumn, y, traceColour)) traceRow = y;
    }
    ASSERT_GE(traceRow, 0) << "no trace in the first column";
    EXPECT_LT(traceRow, image.height() / 2) << "the trace starts high, at a rising edge";

    Play(std::vector<std::uint8_t>(tune.begin() + 20 * samplesPerSlice, tune.begin() + 40 * samplesPerSlice));
    EXPECT_EQ(dock.readout(), "silence");
}

// The trace is drawn again only when it would look other than it does: a
// silence that goes on is not, a tone is. A new tone's readout does not lay
// the dock out again, nor draw it again behind the label.
TEST_F(MonitorTest, ScopeDrawsTheTraceAgainOnlyWhenItChanges) {
    ScopeDock dock(monitor);
    dock.resize(640, 200);
    dock.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dock));
    Play(PinSignal().Rest(0.1).Samples());
    QApplication::processEvents();
    auto* trace = dock.findChild<ScopeTrace*>();
    EventCounter counter(trace);
    EventCounter layouts(trace->parentWidget(), QEvent::LayoutRequest);
    EventCounter dockPaints(&dock);
    Play(PinSignal().Rest(0.2).Samples());
    QApplication::processEvents();
    EXPECT_EQ(counter.count, 0) << "a silence drawn again";
    Play(PinSignal().Tone(441, 0.1).Rest(0.1).Tone(659.26, 0.1).Samples());
    QApplication::processEvents();
    EXPECT_GT(counter.count, 0) << "a tone not drawn";
    EXPECT_EQ(layouts.count, 0);
    EXPECT_EQ(dockPaints.count, 0) << "a new readout drew the dock's title and frame behind it again";
}

// Out of sight (hidden, or in a minimized window) the docks neither follow
// the monitor nor draw; back in sight they show what it holds now.
TEST_F(MonitorTest, TheDocksDoNothingOutOfSightAndCatchUpInSight) {
    ScopeDock scope(monitor);
    NotesDock notes(monitor);
    struct Way {
        const char* name;
        std::function<void(QWidget&)> hide;
        std::function<void(QWidget&)> show;
    };
    const Way ways[] = {
        {"hidden", [](QWidget& dock) { dock.hide(); }, [](QWidget& dock) { dock.show(); }},
        {"minimized", [](QWidget& dock) { dock.showMinimized(); }, [](QWidget& dock) { dock.showNormal(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        for (QWidget* dock : {static_cast<QWidget*>(&scope), static_cast<QWidget*>(&notes)}) {
            dock->resize(640, 200);
            dock->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dock));
        }
        Play(PinSignal().Tone(441, 0.2).Samples());
        QApplication::processEvents();
        EventCounter tracePaints(scope.findChild<ScopeTrace*>());
        EventCounter rollPaints(&notes.roll());
        way.hide(scope);
        way.hide(notes);
        QApplication::processEvents();
        const int paintsHiding = tracePaints.count + rollPaints.count;
        Play(PinSignal().Tone(659.26, 0.2).Samples());
        QApplication::processEvents();
        EXPECT_EQ(tracePaints.count + rollPaints.count, paintsHiding) << "drawn out of sight";
        EXPECT_EQ(scope.findChild<QLabel*>()->text(), "A4 441.0 Hz +4 ct") << "followed out of sight";

        way.show(scope);
        way.show(notes);
        QApplication::processEvents();
        EXPECT_EQ(scope.findChild<QLabel*>()->text(), scope.readout());
        EXPECT_TRUE(scope.readout().startsWith("E5")) << scope.readout().toStdString();
        EXPECT_GT(tracePaints.count, paintsHiding);
        EXPECT_GT(rollPaints.count, 0);
    }
}

TEST_F(MonitorTest, WheelAndListZoomTheScopeTogether) {
    ScopeDock dock(monitor);
    dock.show();
    auto* trace = dock.findChild<ScopeTrace*>();
    auto* span = dock.findChild<QComboBox*>();
    ASSERT_EQ(trace->spanMilliseconds(), 20);
    ASSERT_EQ(span->count(), 6);

    const auto wheel = [&](int notches) {
        QWheelEvent event(QPointF(10, 10), trace->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(trace, &event);
    };
    wheel(1);
    EXPECT_EQ(trace->spanMilliseconds(), 10);
    EXPECT_EQ(span->currentText(), "10 ms");
    wheel(5);
    EXPECT_EQ(trace->spanMilliseconds(), 5) << "no closer than 5 ms";
    wheel(-9);
    EXPECT_EQ(trace->spanMilliseconds(), 200) << "no wider than 200 ms";
    span->setCurrentIndex(3);
    EXPECT_EQ(trace->spanMilliseconds(), 50);
}

TEST_F(MonitorTest, NotesRollShowsABarPerToneOverTheKeysItNeeds) {
    NotesDock dock(monitor);
    dock.resize(700, 260);
    dock.show();
    PianoRoll& roll = dock.roll();
    EXPECT_EQ(roll.Keys(), (PianoRoll::KeyRange{60, 84})) << "C4 to C6 while empty";

    Play(Tune());
    EXPECT_EQ(roll.Keys(), (PianoRoll::KeyRange{68, 80})) << "C5 and E5, a key to spare, an octave at least";
    EXPECT_EQ(roll.ViewStart(), 0);

    const QImage image = roll.grab().toImage();
    const QColor barColour(52, 110, 200);
    const double rowHeight = roll.height() / 13.0;
    const auto pixelOf = [&](double seconds, int key) {
        return QPoint(PianoRoll::keyStripWidth + static_cast<int>(seconds * PianoRoll::pixelsPerSecond),
                      static_cast<int>((80 - key + 0.5) * rowHeight));
    };
    EXPECT_TRUE(IsColour(image, pixelOf(0.35, 72).x(), pixelOf(0.35, 72).y(), barColour)) << "C5 at 0.1 to 0.6 s";
    EXPECT_TRUE(IsColour(image, pixelOf(0.95, 76).x(), pixelOf(0.95, 76).y(), barColour)) << "E5 at 0.8 to 1.1 s";
    EXPECT_FALSE(IsColour(image, pixelOf(0.7, 72).x(), pixelOf(0.7, 72).y(), barColour)) << "the rest between";

    // Longer than the roll is wide: it scrolls to keep the newest moment in view.
    Play(PinSignal().Tone(440, 9.0).Samples());
    const double visible = (roll.width() - PianoRoll::keyStripWidth) / PianoRoll::pixelsPerSecond;
    EXPECT_NEAR(roll.ViewStart(), monitor.Now() - 0.9 * visible, 1e-9);
}

// The docks in the running window: hidden at start-up, shown from the View
// menu, fed by the run loop, cleared by the bell.
namespace {

QAction* ViewItem(const QString& text) {
    for (QAction* entry : Frame().menuBar()->actions()) {
        if (entry->text() != "&View") continue;
        for (QAction* item : entry->menu()->actions()) {
            if (item->text() == text) return item;
        }
    }
    return nullptr;
}

class PinDocks : public WindowTest {};

}  // namespace

TEST_F(PinDocks, HiddenAtStartUpAndShownFromTheViewMenu) {
    for (const char* name : {"scopeDock", "notesDock"}) {
        auto* dock = Frame().findChild<QDockWidget*>(name);
        ASSERT_NE(dock, nullptr) << name;
        EXPECT_FALSE(dock->isVisible()) << name;
        EXPECT_EQ(Frame().dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    }
    QAction* scope = ViewItem("S&cope");
    QAction* notes = ViewItem("&Notes");
    ASSERT_TRUE(scope && notes);
    EXPECT_FALSE(scope->isChecked());
    EXPECT_EQ(scope->statusTip(), "Show or hide the speaker pin's trace and the tone sounding");
    EXPECT_EQ(notes->statusTip(), "Show or hide the piano roll of the tones since the last press");

    const int viewHeight = View().height();
    scope->trigger();
    notes->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(Frame().findChild<QDockWidget*>("scopeDock")->isVisible());
    EXPECT_TRUE(Frame().findChild<QDockWidget*>("notesDock")->isVisible());
    EXPECT_LT(View().height(), viewHeight);

    scope->trigger();
    notes->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(Frame().findChild<QDockWidget*>("scopeDock")->isVisible());
    EXPECT_EQ(View().height(), viewHeight);
}

TEST_F(PinDocks, FollowTheRunLoopAtMostFiftyTimesASecondAndTheBellClearsTheRoll) {
    auto* scope = Frame().findChild<ScopeDock*>();
    auto* monitor = Frame().findChild<PinMonitor*>();
    ASSERT_TRUE(scope && monitor);
    scope->show();
    EventCounter counter(scope->findChild<ScopeTrace*>());
    const double before = monitor->Now();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(500);
    const double elapsed = clock.elapsed() / 1000.0;
    EXPECT_GT(monitor->Now(), before) << "slices arrive from the run loop";
    EXPECT_GT(counter.count, 0);
    EXPECT_LE(counter.count, 50 * elapsed + 2);
    EXPECT_EQ(scope->readout(), "silence") << "the counting firmware leaves the pin alone";

    QTest::keyPress(&View(), Qt::Key_B);
    QTest::qWait(100);
    QTest::keyRelease(&View(), Qt::Key_B);
    EXPECT_GT(monitor->RollStart(), before) << "the press started the roll";
    EXPECT_LE(monitor->RollStart(), monitor->Now());
    scope->hide();
}

}  // namespace vardek
