// What debugging costs per step: the debugger's run loop on the tone
// firmware (button held, so it loops for ever), with nothing set, with code
// breakpoints that are never reached, with watched bytes that are never
// written, and with both. The items/s column is steps per second; the goal is at
// least 50 M with breakpoints set. The same runs through the Stepper
// interface show what a model other than the designed one pays for its
// virtual step.
#include <benchmark/benchmark.h>

#include <memory>

#include "host/debugger/debugger.h"
#include "tests/host/debugger/debugger_fixture.h"
#include "tests/host/host_fixture.h"

namespace vardek {

namespace {

constexpr std::uint64_t stepsPerRun = 1'000'000;

// The machine's step, but not the machine's stepper: the debugger calls it
// through the interface, as it calls any other machine model.
class InterfaceStepper final : public Stepper {
public:
    void Step() override { StepMachine(); }
};

enum Stops { nothing = 0, codeBreakpoints = 1, watches = 2 };

// The debugger on the bare machine it debugs.
struct ToneDebugger {
    ToneDebugger(std::unique_ptr<Stepper> stepper, int stops) : debugger(target, std::move(stepper)) {
        debugger.Load({toneWhilePressedFirmware, ""}, std::nullopt);
        target.PressButton();
        if (stops & codeBreakpoints) {
            for (std::uint16_t address : {0x0100, 0x0200, 0x1234, 0xFFFF}) debugger.AddCodeBreakpoint(address);
        }
        if (stops & watches) {
            for (std::uint8_t address : {std::uint8_t{0x30}, std::uint8_t{0x40}, sfr::P3}) debugger.AddWatch(address);
        }
    }
    BareMachine target;
    Debugger debugger;
};

void RunSteps(benchmark::State& state, ToneDebugger&& tone) {
    Debugger& debugger = tone.debugger;
    for (auto _ : state) {
        const StopEvent event = debugger.Run(stepsPerRun);
        if (event.reason != StopReason::StepLimit) state.SkipWithError("the run stopped early");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * stepsPerRun));
}

void BM_DesignedModel(benchmark::State& state) {
    RunSteps(state, ToneDebugger(std::make_unique<MachineStepper>(), static_cast<int>(state.range(0))));
}
BENCHMARK(BM_DesignedModel)
    ->ArgName("stops")
    ->Arg(nothing)
    ->Arg(codeBreakpoints)
    ->Arg(watches)
    ->Arg(codeBreakpoints | watches)
    ->Unit(benchmark::kMillisecond);

void BM_ModelThroughInterface(benchmark::State& state) {
    RunSteps(state, ToneDebugger(std::make_unique<InterfaceStepper>(), static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ModelThroughInterface)
    ->ArgName("stops")
    ->Arg(nothing)
    ->Arg(codeBreakpoints | watches)
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace vardek

using namespace vardek;

BENCHMARK_MAIN();
