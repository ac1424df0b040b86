// The AT89C2051's serial port in the editor's debug console: what the
// firmware sent comes as output events, while it runs and when it stops,
// and a line typed there that starts with '>' goes to RXD.
#include <algorithm>
#include <string_view>

#include "core/machine_state.h"
#include "host/dap/dap_session.h"

namespace vardek::dap {

namespace {

// The firmware's bytes in an output event at most; a client that reads
// slowly gets them as fast as it reads, the port keeping what waits.
constexpr std::size_t outputBytesPerEvent = 16 * 1024;

// The expression as the client typed it, without the spaces before it.
std::string_view TypedLine(const json& message) {
    const auto arguments = message.find("arguments");
    if (arguments == message.end() || !arguments->is_object()) return {};
    if (arguments->value("context", json()) != "repl") return {};
    const auto expression = arguments->find("expression");
    if (expression == arguments->end() || !expression->is_string()) return {};
    std::string_view line = expression->get_ref<const std::string&>();
    line.remove_prefix(std::min(line.size(), line.find_first_not_of(" \t")));
    return line;
}

}  // namespace

bool Session::IsLineForRxd(const json& message) {
    return message.is_object() && message.value("command", json()) == "evaluate" && TypedLine(message).starts_with('>');
}

// The rest of the line after '>', as it stands, with its C escapes: no
// line end is added.
void Session::SendToRxd(const json& request) {
    NeedLaunched();
    if (machine.model != MachineModel::At89c2051)
        Refuse("The serial port is the AT89C2051's; the designed machine has none (launch with \"model\": \"at89c2051\").");
    const std::string_view text = TypedLine(request).substr(1);
    Respond(request, {{"result", QueueForRxd(EscapedBytes(text))}, {"variablesReference", 0}});
}

void Session::ForwardSerialOutput() {
    if (state_ < State::Launched || machine.model != MachineModel::At89c2051) return;
    // A reset numbers the port's bytes from 0 again, and starts the step count again.
    const std::uint64_t steps = debugger_.StepsSinceReset();
    if (steps < serialStepsSeen_ || SerialSentSince(~std::uint64_t{0}).next < serialFeed_.next()) serialFeed_.Restart();
    serialStepsSeen_ = steps;
    const SerialOutput sent = SerialSentSince(serialFeed_.next());
    std::span<const SentByte> waiting = sent.bytes;
    std::uint64_t dropped = sent.dropped;
    const auto rateLines = [this] { return SerialRateLines(debugger_.target().CrystalHz()); };
    while (!ended() && !outbox_.full()) {
        SerialOutputFeed::Taken taken = serialFeed_.Take(waiting, dropped, outputBytesPerEvent, rateLines);
        for (SerialOutputFeed::Text& text : taken.texts) {
            if (text.firmware) {
                Event("output", {{"category", "stdout"}, {"output", std::move(text.text)}});
            } else {
                Output(text.text);
            }
        }
        if (taken.bytes == 0) return;
        waiting = waiting.subspan(taken.bytes);
        dropped = 0;
    }
}

}  // namespace vardek::dap
