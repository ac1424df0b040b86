#include "host/debugger/console.h"

#include <atomic>
#include <csignal>
#include <istream>
#include <ostream>
#include <string>

#include "host/debugger/console_commands.h"
#include "host/debugger/debugger.h"

namespace vardek {

namespace {

// What the interrupt handler reaches: the debugger whose run it pauses,
// set only while a command runs.
std::atomic<Debugger*> runningDebugger{nullptr};
static_assert(std::atomic<Debugger*>::is_always_lock_free);

extern "C" void PauseOnInterrupt(int signal) {
    if (Debugger* debugger = runningDebugger.load()) {
        debugger->RequestPause();
        return;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Sets the handler for the life of the console and puts the old one back.
class InterruptPauses {
public:
    InterruptPauses() : previous_(std::signal(SIGINT, PauseOnInterrupt)) {}
    ~InterruptPauses() { std::signal(SIGINT, previous_); }
    InterruptPauses(const InterruptPauses&) = delete;
    InterruptPauses& operator=(const InterruptPauses&) = delete;

private:
    void (*previous_)(int);
};

enum class LineRead { Line, TooLong, End };

// One line without its end, at most `limit` bytes; the rest of a longer
// line is read and dropped.
LineRead ReadLine(std::istream& in, std::string& line, std::size_t limit) {
    line.clear();
    bool tooLong = false;
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
        if (c == '\n') return tooLong ? LineRead::TooLong : LineRead::Line;
        if (line.size() < limit) {
            line.push_back(static_cast<char>(c));
        } else {
            tooLong = true;
        }
    }
    if (tooLong) return LineRead::TooLong;
    return line.empty() ? LineRead::End : LineRead::Line;
}

void Print(std::ostream& out, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) out << line << '\n';
    out.flush();
}

}  // namespace

int RunConsole(const FirmwareImage& image, const std::optional<std::filesystem::path>& imagePath,
               DebuggedMachine& target, std::istream& in, std::ostream& out, bool interactive,
               ConsoleLink* link) {
    Debugger debugger(target);
    const Debugger::DebugFileStatus status = debugger.Load(image, imagePath);
    // An image from a file is named by the load report below; the status
    // text says why another one runs.
    if (image.source.empty() && !image.statusText.empty()) out << image.statusText << '\n';
    Print(out, DescribeLoad(imagePath ? imagePath->string() : "the built-in image", image.bytes.size(), status));

    CommandInterpreter interpreter(debugger);
    if (link) interpreter.SetRunRequest([link](Debugger& d, std::uint64_t maxSteps) { return link->Run(d, maxSteps); });
    const InterruptPauses interrupts;
    std::string line;
    for (;;) {
        if (interactive) out << "(vardek) " << std::flush;
        const LineRead read = ReadLine(in, line, maxConsoleLineBytes);
        if (read == LineRead::End) break;
        if (read == LineRead::TooLong) {
            Print(out, {"error: The command is longer than " + std::to_string(maxConsoleLineBytes) + " bytes."});
            continue;
        }
        runningDebugger.store(&debugger);
        const CommandOutput output = interpreter.Execute(line);
        runningDebugger.store(nullptr);
        if (link) link->CommandDone();
        Print(out, output.lines);
        if (output.quit) break;
    }
    return 0;
}

}  // namespace vardek
