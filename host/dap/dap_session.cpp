#include "host/dap/dap_session.h"

#include <algorithm>
#include <iterator>

#include "host/dap/dap_framing.h"

namespace vardek::dap {

namespace {

// The seq as the client wrote it, whatever its size; 0 for a message
// without a usable one, which is answered all the same.
json SeqOf(const json& request) {
    if (!request.is_object()) return 0;
    const auto seq = request.find("seq");
    return seq != request.end() && seq->is_number_integer() ? *seq : json(0);
}

}  // namespace

const Session::Command Session::commands[] = {
    {"initialize", &Session::Initialize, false},
    {"launch", &Session::Launch, false},
    {"configurationDone", &Session::ConfigurationDone, false},
    {"disconnect", &Session::Disconnect, true},
    {"setBreakpoints", &Session::SetBreakpoints, true},
    {"setInstructionBreakpoints", &Session::SetInstructionBreakpoints, true},
    {"dataBreakpointInfo", &Session::DataBreakpointInfo, false},
    {"setDataBreakpoints", &Session::SetDataBreakpoints, true},
    {"setExceptionBreakpoints", &Session::SetExceptionBreakpoints, true},
    {"continue", &Session::Continue, false},
    {"next", &Session::Next, false},
    {"stepIn", &Session::StepIn, false},
    {"stepOut", &Session::StepOut, false},
    {"pause", &Session::Pause, true},
    {"threads", &Session::Threads, true},
    {"stackTrace", &Session::StackTrace, false},
    {"scopes", &Session::Scopes, false},
    {"variables", &Session::Variables, false},
    {"setVariable", &Session::SetVariable, false},
    {"evaluate", &Session::Evaluate, false},
    {"readMemory", &Session::ReadMemory, false},
    {"writeMemory", &Session::WriteMemory, false},
    {"disassemble", &Session::Disassemble, false},
};

const Session::Command* Session::CommandNamed(const json& name) {
    if (!name.is_string()) return nullptr;
    const auto found = std::find_if(std::begin(commands), std::end(commands),
                                    [&](const Command& c) { return c.name == name.get<std::string>(); });
    return found == std::end(commands) ? nullptr : found;
}

// A line for RXD too: the far end's bytes wait in the port's queue for
// the firmware to take them as it runs.
bool Session::AnswerableWhileRunning(const json& message) {
    const Command* command = CommandNamed(message.value("command", json()));
    return (command != nullptr && command->whileRunning) || IsLineForRxd(message);
}

void Session::Handle(const Incoming& incoming) {
    if (incoming.kind == Incoming::Kind::End) {
        ended_ = true;
        return;
    }
    if (incoming.kind == Incoming::Kind::Malformed) return RespondError(json::object(), incoming.error);
    const json& message = incoming.message;
    try {
        Dispatch(message, running_);
    } catch (const DebugError& error) {
        RespondError(message, error.what());
    } catch (const json::exception& error) {
        RespondError(message, std::string("A request's arguments are not as expected: ") + error.what());
    } catch (const std::exception& error) {
        RespondError(message, error.what());
    }
    ForwardSerialOutput();
}

void Session::Dispatch(const json& message, bool running) {
    if (message.value("type", json()) != "request") Refuse("A message is not a request.");
    const auto command = message.find("command");
    if (command == message.end() || command->is_null()) Refuse("The argument 'command' is missing.");
    if (!command->is_string()) Refuse("The command is not a string.");
    if (!message.contains("seq") || !message["seq"].is_number_integer()) Refuse("The request has no seq number.");
    const Command* found = CommandNamed(*command);
    if (found == nullptr) Refuse("The command '" + command->get<std::string>() + "' is not one vardek knows.");
    if (state_ == State::New && found->name != "initialize") Refuse("The first request must be initialize.");
    if (running && !AnswerableWhileRunning(message)) Refuse("The firmware is running; pause it first.");
    (this->*found->handler)(message);
}

void Session::Tick() {
    if (ended_ || state_ != State::Configured) return;
    const TargetNews news = [this] {
        const Inbox::Run run(inbox_, running_);
        return target_.Advance(running_);
    }();
    ForwardSerialOutput();
    if (news.resumed) {
        ForgetStop();
        running_ = true;
        Event("continued", {{"threadId", threadId}, {"allThreadsContinued", true}});
    }
    if (news.stopped) {
        running_ = false;
        ReportStop(*news.stopped);
    } else if (running_ && debugger_.ProgramEnded()) {
        running_ = false;
        Exited();
    }
}

void Session::TargetGone() {
    if (ended_) return;
    Event("terminated");
    ended_ = true;
}

// ------------------------------------------------------------------ output

void Session::Send(json message) {
    message["seq"] = nextSeq_++;
    outbox_.Post(Framed(message.dump(-1, ' ', false, json::error_handler_t::replace)));
}

void Session::Respond(const json& request, json body) {
    Send({{"type", "response"},
          {"request_seq", SeqOf(request)},
          {"success", true},
          {"command", request.value("command", "")},
          {"body", std::move(body)}});
}

void Session::RespondError(const json& request, const std::string& message) {
    const json command = request.is_object() ? request.value("command", json("")) : json("");
    Send({{"type", "response"},
          {"request_seq", SeqOf(request)},
          {"success", false},
          {"command", command.is_string() ? command : json("")},
          {"message", message},
          {"body", {{"error", {{"id", 1}, {"format", message}}}}}});
}

void Session::Event(const char* name, json body) {
    Send({{"type", "event"}, {"event", name}, {"body", std::move(body)}});
}

void Session::Output(const std::string& text) {
    Event("output", {{"category", "console"}, {"output", text + "\n"}});
}

// ------------------------------------------------------------------ state

void Session::NeedLaunched() const {
    if (state_ < State::Launched) Refuse("No firmware is launched yet.");
}

void Session::NeedConfigured() const {
    NeedLaunched();
    if (state_ != State::Configured) Refuse("The session is not configured yet: configurationDone comes first.");
}

const debug_info::DebugInfo& Session::NeedDebugInfo() const {
    NeedLaunched();
    if (debugger_.DebugInfo() == nullptr) Refuse("There is no debug file beside the image, so no C variables.");
    return *debugger_.DebugInfo();
}

void Session::ForgetStop() {
    frames_.reset();
    scopes_.clear();
    stopRevision_ = debugger_.Revision();
}

void Session::ForgetStaleStop() {
    if (stopRevision_ != debugger_.Revision()) ForgetStop();
}

}  // namespace vardek::dap
