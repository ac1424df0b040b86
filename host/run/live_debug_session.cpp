#include "host/run/live_debug_session.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/sound/live_audio.h"
#include "core/machine_state.h"
#include "host/run/machine_run.h"
#include "host/run/run_loop.h"

namespace vardek {

namespace {

// Pauses the debugger from a thread of its own once `limit` has passed,
// unless it is dismissed first; the run in progress then stops within a few
// thousand steps.
class PauseAlarm {
public:
    PauseAlarm(Debugger& debugger, std::chrono::milliseconds limit)
        : thread_([this, &debugger, limit] {
              std::unique_lock lock(mutex_);
              if (!dismissed_.wait_for(lock, limit, [this] { return done_; })) {
                  debugger.RequestPause();
                  rang_ = true;
              }
          }) {}
    // True when it rang (the request it guarded may still have ended on its own).
    bool Dismiss() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        dismissed_.notify_all();
        thread_.join();
        return rang_;
    }

private:
    std::mutex mutex_;
    std::condition_variable dismissed_;
    bool done_ = false;
    bool rang_ = false;
    std::thread thread_;
};

}  // namespace

LiveDebugSession::LiveDebugSession(MachineRun& run, const FirmwareImage& image) : run_(run), debugger_(run) {
    Attach(image);
}

// The image is copied first: it may be the one the debugger holds.
void LiveDebugSession::Start(const FirmwareImage& image, const MachineSetup& setup) {
    const FirmwareImage starting = image;
    run_.Start(starting.bytes, setup);
    Attach(starting);
}

void LiveDebugSession::Attach(const FirmwareImage& image) {
    debugFile_ = debugger_.Attach(image, image.source.empty() ? std::nullopt : std::optional(image.source));
    ++starts_;
    if (paused_) Stopped(StopEvent{StopReason::Paused, 0, machine.pc});  // paused at the new reset
}

std::optional<StopEvent> LiveDebugSession::Turn(RegisterView& view) {
    if (paused_) {
        if (audio.live) audio.live->FadeTowardsSilence();
        return std::nullopt;
    }
    if (AnyBreakpointEnabled()) return DebuggedSlice(view);
    const std::uint64_t stepsBefore = machine.steps;  // a slice of the part is no fixed number of steps
    RunSlice(view, run_);
    debugger_.AddStepsRunElsewhere(machine.steps - stepsBefore);
    return std::nullopt;
}

bool LiveDebugSession::AnyBreakpointEnabled() const {
    const auto& breakpoints = debugger_.Breakpoints();
    return std::any_of(breakpoints.begin(), breakpoints.end(), [](const Breakpoint& b) { return b.enabled; });
}

// The slice of the run loop through the debugger, which checks every step
// against the breakpoints and watches: each sample runs up to its own
// moment on the machine clock, the moments the plain slice takes, so the
// sound, the timers and the part's interrupts come out as they do there. A
// stop leaves the half unfinished and not handed over: the sound holds from
// there.
std::optional<StopEvent> LiveDebugSession::DebuggedSlice(RegisterView& view) {
    const std::span<std::uint8_t, samplesPerSlice> samples = BeginSlice();
    const SliceMoments moments = run_.NextSliceMoments();
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const StopEvent event = debugger_.RunUntil(moments[k]);
        samples[k] = SpeakerSample();
        if (event.reason != StopReason::StepLimit) {
            StopEvent stop = event;
            stop.steps = StepsSinceContinue();  // not only those of the last sample
            Stopped(stop);
            view.DrawRegisters();
            return stop;
        }
    }
    FinishSlice(view, run_, samples);
    return std::nullopt;
}

void LiveDebugSession::Stopped(const StopEvent& event) {
    if (!paused_ && audio.live) audio.live->Pause();
    paused_ = true;
    lastStop_ = event;
    ++transitions_;
}

void LiveDebugSession::Pause() {
    if (paused_) return;
    StopEvent event;
    event.reason = StopReason::Paused;
    event.pc = machine.pc;
    event.steps = StepsSinceContinue();
    Stopped(event);
}

// A reset or another image since then starts the count again.
std::uint64_t LiveDebugSession::StepsSinceContinue() const {
    const std::uint64_t now = debugger_.StepsSinceReset();
    return now >= stepsAtContinue_ ? now - stepsAtContinue_ : now;
}

void LiveDebugSession::Continue() {
    if (!paused_) return;
    paused_ = false;
    lastStop_.reset();
    stepsAtContinue_ = debugger_.StepsSinceReset();
    ++transitions_;
    if (audio.live) audio.live->Resume();
}

StopEvent LiveDebugSession::Run(const std::function<StopEvent(Debugger&)>& request) {
    Pause();
    PauseAlarm alarm(debugger_, requestTimeLimit);
    const StopEvent event = request(debugger_);
    if (alarm.Dismiss() && event.reason != StopReason::Paused) debugger_.CancelPauseRequest();
    Stopped(event);
    return event;
}

void LiveDebugSession::Reset() {
    debugger_.Reset();
    if (paused_) Stopped(StopEvent{StopReason::Paused, 0, machine.pc});
}

CommandOutput LiveDebugSession::Command(std::string_view line) { return interpreter_.Execute(line); }

}  // namespace vardek
