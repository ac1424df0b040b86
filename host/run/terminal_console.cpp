#include "host/run/terminal_console.h"

#include <chrono>

#include "core/machine.h"
#include "host/run/machine_run.h"

namespace vardek {

namespace {

using Clock = std::chrono::steady_clock;

// Further behind the wall clock than this (the process was stopped, the
// host is busy), the run does not hurry to catch up: it goes on from now.
constexpr std::chrono::milliseconds mostBehind{200};

// Where the wall clock should stand once the machine has run `cycles`
// machine cycles (12 crystal periods each) past the anchor.
Clock::time_point WallTimeOf(Clock::time_point anchor, std::uint64_t cycles, std::uint32_t crystalHz) {
    const std::chrono::duration<double> seconds(static_cast<double>(cycles) * 12.0 / crystalHz);
    return anchor + std::chrono::duration_cast<Clock::duration>(seconds);
}

StopEvent Ended(StopReason reason, std::uint64_t steps) {
    StopEvent stop;
    stop.reason = reason;
    stop.steps = steps;
    stop.pc = machine.pc;
    return stop;
}

}  // namespace

StopEvent TerminalConsoleLink::Run(Debugger& debugger, std::uint64_t maxSteps) {
    SerialPty* const terminal = run_.terminal();
    if (terminal == nullptr || machine.model != MachineModel::At89c2051) return debugger.Run(maxSteps);
    Clock::time_point anchor = Clock::now();
    std::uint64_t anchorCycles = machine.cycles;
    std::uint64_t steps = 0;
    for (;;) {
        const StopEvent slice = debugger.RunUntil(run_.NextSliceMoments().back(), maxSteps - steps);
        steps += slice.steps;
        run_.PumpTerminal();
        if (slice.reason != StopReason::StepLimit) {
            StopEvent stop = slice;
            stop.steps = steps;  // not only the last slice's
            return stop;
        }
        if (steps >= maxSteps) return Ended(StopReason::StepLimit, steps);
        const std::uint32_t crystalHz = run_.setup().crystalHz;
        const Clock::time_point due = WallTimeOf(anchor, machine.cycles - anchorCycles, crystalHz);
        if (Clock::now() > due + mostBehind) {
            anchor = Clock::now();
            anchorCycles = machine.cycles;
        }
        while (Clock::now() < due) {
            if (debugger.TakePauseRequest()) return Ended(StopReason::Paused, steps);
            terminal->WaitForInput(due);
            run_.PumpTerminal();
        }
        if (debugger.TakePauseRequest()) return Ended(StopReason::Paused, steps);
    }
}

void TerminalConsoleLink::CommandDone() { run_.PumpTerminal(); }

}  // namespace vardek
