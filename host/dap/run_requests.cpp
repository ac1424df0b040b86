// continue, next, stepIn, stepOut and pause, by line or by instruction,
// and the stops and the end of the program they come to.
#include <algorithm>

#include "core/machine_state.h"
#include "host/dap/dap_session.h"
#include "host/text/hex_text.h"

namespace vardek::dap {

void Session::Continue(const json& request) {
    NeedConfigured();
    Respond(request, {{"allThreadsContinued", true}});
    StartRunning();
}

void Session::Next(const json& request) {
    StepRequest(
        request, [](Debugger& d) { return d.NextLine(); }, [](Debugger& d) { return d.StepOver(); });
}

void Session::StepIn(const json& request) {
    StepRequest(
        request, [](Debugger& d) { return d.StepLine(); }, [](Debugger& d) { return d.Step(1); });
}

void Session::StepOut(const json& request) {
    const auto out = [](Debugger& d) { return d.StepOut(); };
    StepRequest(request, out, out);
}

void Session::Pause(const json& request) {
    Respond(request);
    if (running_) target_.Pause();  // a line step got it from the reader
}

void Session::StepRequest(const json& request, const std::function<StopEvent(Debugger&)>& byLine,
                          const std::function<StopEvent(Debugger&)>& byInstruction) {
    NeedConfigured();
    const bool instruction = ArgumentsOf<StepArguments>(request).byInstruction;
    Respond(request);
    ForgetStop();
    ReportStop(RunOnTarget(instruction ? byInstruction : byLine));
}

// A step or a console command on the target, which a pause or a
// disconnect from the client interrupts, and between whose batches the
// requests that may be answered while the firmware runs are answered.
StopEvent Session::RunOnTarget(const std::function<StopEvent(Debugger&)>& request) {
    const Inbox::Run run(inbox_, true);
    struct Answering {
        explicit Answering(Session& session) : debugger(session.debugger_) {
            debugger.SetBetweenBatches([&session] { session.AnswerWhileRunning(); });
        }
        ~Answering() { debugger.SetBetweenBatches({}); }
        Debugger& debugger;
    } answering(*this);
    return target_.Run(request);
}

// As far as the queue holds them in a row: any other request waits for
// the step's end, so that the answers keep their order.
void Session::AnswerWhileRunning() {
    ForwardSerialOutput();
    while (!ended() && !outbox_.full()) {
        const std::optional<Incoming> incoming = inbox_.TryPopIf([](const Incoming& waiting) {
            if (waiting.kind != Incoming::Kind::Message) return waiting.kind == Incoming::Kind::Malformed;
            return CommandNamed(waiting.message.value("command", json())) == nullptr ||
                   AnswerableWhileRunning(waiting.message);
        });
        if (!incoming) return;
        Handle(*incoming);
    }
}

// The firmware runs until Tick finds it stopped.
void Session::StartRunning() {
    ForgetStop();
    target_.Resume();
    running_ = true;
}

void Session::ReportStop(const StopEvent& event) {
    if (ended_) return;
    ForwardSerialOutput();
    std::string reason = "step";
    json hits = json::array();
    if (event.reason == StopReason::Breakpoint || event.reason == StopReason::Watch) {
        const auto& breakpoints = debugger_.Breakpoints();
        const auto found = std::find_if(breakpoints.begin(), breakpoints.end(),
                                        [&](const Breakpoint& b) { return b.number == event.breakpoint; });
        hits.push_back(event.breakpoint);
        if (found == breakpoints.end() || found->kind == Breakpoint::Kind::Source) reason = "breakpoint";
        if (found != breakpoints.end() && found->kind == Breakpoint::Kind::Code) reason = "instruction breakpoint";
        if (event.reason == StopReason::Watch) reason = "data breakpoint";
    } else if (event.reason == StopReason::Paused) {
        reason = "pause";
    } else if (event.reason == StopReason::StackOverflow) {
        reason = "exception";
    }
    Stopped(reason, DescribeStop(event, debugger_), hits);
    if (debugger_.ProgramEnded()) Exited();
}

void Session::Stopped(const std::string& reason, const std::string& description, const json& hits) {
    ForgetStop();
    json body = {{"reason", reason}, {"description", description}, {"threadId", threadId}, {"allThreadsStopped", true}};
    if (!hits.empty()) body["hitBreakpointIds"] = hits;
    Event("stopped", body);
}

void Session::Exited() {
    Output("The firmware has stopped for good at " + HexText(machine.pc, 4) +
           ": it jumps to itself with interrupts off.");
    Event("exited", {{"exitCode", 0}});
    Event("terminated");
}

}  // namespace vardek::dap
