// The debugger of the running window: the Debugger over the live machine,
// whether the emulation runs in real time or stands paused, and the live
// sound paused and resumed with it. The window's Debug menu and docks drive
// it, and so can a debug adapter that serves the window.
//
// One thread (the window's) calls everything here.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "host/debugger/console_commands.h"
#include "host/debugger/debugger.h"
#include "host/image/firmware_image.h"
#include "host/run/machine_setup.h"

namespace vardek {

class MachineRun;
class RegisterView;

class LiveDebugSession {
public:
    // A request that runs longer than this on the wall clock is paused
    // where it is (a Step Out of a function that never returns, say).
    static constexpr std::chrono::milliseconds requestTimeLimit{2000};

    // The debugger of `run` (which outlives it), whose machine has just
    // started `image`: it reads the debug file beside the image's source
    // and leaves the machine as it stands; the session runs in real time.
    LiveDebugSession(MachineRun& run, const FirmwareImage& image);
    // Another image, or the same on another machine, with the debug file
    // beside it: the machine of `setup` starts it afresh.
    void Start(const FirmwareImage& image, const MachineSetup& setup);

    const MachineRun& run() const { return run_; }

    Debugger& debugger() { return debugger_; }
    const Debugger& debugger() const { return debugger_; }
    const Debugger::DebugFileStatus& debugFile() const { return debugFile_; }

    // One idle turn of the window. Running: one slice in real time, stepped
    // through the debugger while an enabled breakpoint exists, else by the
    // plain run loop; a stop in the slice pauses and is returned. Paused:
    // the held sound fades one step towards silence.
    std::optional<StopEvent> Turn(RegisterView& view);

    bool paused() const { return paused_; }
    // Where the last stop left the machine; none while running.
    const std::optional<StopEvent>& lastStop() const { return lastStop_; }

    void Pause();
    // Real time again from now, from where the machine stands.
    void Continue();
    // Pauses, then runs one of the debugger's requests (Step, StepOver,
    // StepLine, RunTo ...) within requestTimeLimit, and notes its stop.
    StopEvent Run(const std::function<StopEvent(Debugger&)>& request);
    // The machine from its reset values with the image afresh; a paused
    // session stays paused, a running one runs on.
    void Reset();
    // A console command (break, watch, set ...) against the live machine.
    CommandOutput Command(std::string_view line);

    // Counts that move on every stop and every continue, and on every change
    // another front end made to the machine or the breakpoints (NoteEdit):
    // each front end compares them with the ones it last showed.
    std::uint64_t transitions() const { return transitions_; }
    std::uint64_t changes() const { return transitions_ + edits_; }
    void NoteEdit() { ++edits_; }
    // Moves on with every image (or machine) started: the debug file, and
    // the sources it names, may have changed.
    std::uint64_t starts() const { return starts_; }

private:
    std::optional<StopEvent> DebuggedSlice(RegisterView& view);
    bool AnyBreakpointEnabled() const;
    std::uint64_t StepsSinceContinue() const;
    void Stopped(const StopEvent& event);

    void Attach(const FirmwareImage& image);

    MachineRun& run_;
    Debugger debugger_;
    Debugger::DebugFileStatus debugFile_;
    CommandInterpreter interpreter_{debugger_};
    bool paused_ = false;
    std::optional<StopEvent> lastStop_;
    std::uint64_t stepsAtContinue_ = 0;  // the debugger's count when the run began
    std::uint64_t transitions_ = 0;
    std::uint64_t edits_ = 0;
    std::uint64_t starts_ = 0;
};

}  // namespace vardek
