// What the docks that watch the pins cost the window's thread, which is
// also the run loop's: taking one slice from the feed, and one update of
// each dock (the scope over its widest span, the roll full of tones, the
// logic traces over a full history zoomed out and in), drawn into an image
// under the offscreen platform. One update comes every 20 ms at the most
// (33 ms for the logic traces).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "host/gui/logic_dock.h"
#include "host/gui/notes_dock.h"
#include "host/logic/pin_clock.h"
#include "host/gui/pin_monitor.h"
#include "tests/host/pin_signal.h"
#include "host/gui/scope_dock.h"
#include "host/run/slice_feed.h"

namespace vardek {

namespace {

// A high note for 10 s: the most edges the trace and the detector see.
const std::vector<std::uint8_t>& Tune() {
    static const std::vector<std::uint8_t> tune = [] {
        PinSignal signal;
        for (int note = 0; note < 40; ++note) signal.Tone(1386.0 - note * 20, 0.125).Rest(0.125);
        return signal.Samples();
    }();
    return tune;
}

class Fixture {
public:
    Fixture() : monitor(feed) {}
    void PlaySlice() {
        feed.Publish(std::span(Tune()).subspan(at_).first<samplesPerSlice>());
        at_ = (at_ + samplesPerSlice) % (Tune().size() - samplesPerSlice);
        monitor.Poll();
    }
    SliceFeed feed;
    PinMonitor monitor;

private:
    std::size_t at_ = 0;
};

void BM_TakeOneSlice(benchmark::State& state) {
    auto fixture = std::make_unique<Fixture>();
    for (auto _ : state) fixture->PlaySlice();
}
BENCHMARK(BM_TakeOneSlice)->Unit(benchmark::kMicrosecond);

constexpr QSize dockSize(900, 220);

void PaintEachSlice(benchmark::State& state, Fixture& fixture, QWidget& dock) {
    dock.resize(dockSize);
    dock.show();
    QImage image(dockSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        fixture.PlaySlice();
        QPainter painter(&image);
        dock.render(&painter);
    }
}

// With 8 s of tones already heard.
std::unique_ptr<Fixture> FixtureWithTones() {
    auto fixture = std::make_unique<Fixture>();
    for (int i = 0; i < 400; ++i) fixture->PlaySlice();
    return fixture;
}

void BM_ScopeDockUpdate(benchmark::State& state) {
    auto fixture = FixtureWithTones();
    ScopeDock dock(fixture->monitor);
    dock.findChild<ScopeTrace*>()->setSpanIndex(ScopeTrace::spans.size() - 1);  // 200 ms
    PaintEachSlice(state, *fixture, dock);
}
BENCHMARK(BM_ScopeDockUpdate)->Unit(benchmark::kMicrosecond);

void BM_NotesDockUpdate(benchmark::State& state) {
    auto fixture = FixtureWithTones();
    NotesDock dock(fixture->monitor);
    PaintEachSlice(state, *fixture, dock);
}
BENCHMARK(BM_NotesDockUpdate)->Unit(benchmark::kMicrosecond);

// A full history: a 4 kHz tone on P1.2 of the part at 12 MHz (an edge
// every 125 machine cycles), 2^21 changes, 262 s.
const LogicHistory& FullHistory() {
    static const LogicHistory history = [] {
        LogicHistory filled;
        filled.Restart(0, NanosecondsPerClock(MachineModel::At89c2051, 12'000'000));
        std::vector<PinChange> changes(filled.capacity());
        for (std::size_t k = 0; k < changes.size(); ++k)
            changes[k] = {k * 125, static_cast<std::uint8_t>(k % 2 == 0 ? 0xFF : 0xFB), 0xFF};
        filled.Add(changes);
        return filled;
    }();
    return history;
}

// All 16 pins over the newest span at `scaleIndex`.
void PaintLogicTrace(benchmark::State& state, std::size_t scaleIndex) {
    LogicTrace trace(FullHistory());
    std::vector<unsigned> pins(logicPins);
    for (unsigned pin = 0; pin < logicPins; ++pin) pins[pin] = pin;
    trace.SetPins(pins, MachineSetup{});
    trace.SetNow(FullHistory().NewestClock());
    trace.SetScaleIndex(scaleIndex);
    trace.resize(dockSize.width(), 400);
    trace.show();
    QImage image(trace.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        trace.render(&painter);
    }
    state.counters["changes shown"] = static_cast<double>(
        FullHistory().EdgesIn(2, static_cast<std::uint64_t>(std::max(0.0, trace.Right() - trace.Span())),
                              FullHistory().NewestClock() + 1).size());
}

void BM_LogicTraceZoomedOut(benchmark::State& state) { PaintLogicTrace(state, LogicTrace::scales.size() - 1); }
BENCHMARK(BM_LogicTraceZoomedOut)->Unit(benchmark::kMicrosecond);

void BM_LogicTraceAtOneMillisecondADivision(benchmark::State& state) { PaintLogicTrace(state, 9); }
BENCHMARK(BM_LogicTraceAtOneMillisecondADivision)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace vardek

using namespace vardek;

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
