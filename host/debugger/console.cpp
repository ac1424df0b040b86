#include "host/debugger/console.h"

#include <atomic>
#include <csignal>
#include <istream>
#include <ostream>
#include <string>

#include "host/debugger/console_commands.h"
#include "host/debugger/debugger.h"
#include "host/debugger/junit_report.h"
#include "host/text/count_text.h"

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

// The checks of a session, by "# test: NAME" section.
class CheckTally {
public:
    explicit CheckTally(std::string firstCase) { Open(std::move(firstCase)); }

    // A "# test: NAME" line starts a section.
    void SeeComment(std::string_view line) {
        constexpr std::string_view mark = "test:";
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        if (!line.starts_with('#')) return;
        line.remove_prefix(std::min(line.find_first_not_of("# \t"), line.size()));
        if (!line.starts_with(mark)) return;
        line.remove_prefix(mark.size());
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        // Nothing checked before the first section: no case for it.
        if (!named_ && cases_.back().checks == 0 && cases_.back().failures.empty()) cases_.clear();
        Open(std::string(line.substr(0, line.find_last_not_of(" \t\r") + 1)));
        named_ = true;
    }
    void Count(bool isCheck, std::optional<std::string> failure) {
        if (isCheck) ++cases_.back().checks;
        if (failure) {
            cases_.back().failures.push_back(std::move(*failure));
            ++failures_;
        }
        if (isCheck) ++checks_;
    }
    unsigned Failures() const { return failures_; }
    unsigned Checks() const { return checks_; }
    const std::vector<ScriptTestCase>& Cases() const { return cases_; }

private:
    void Open(std::string name) {
        cases_.emplace_back();
        cases_.back().name = std::move(name);
    }

    std::vector<ScriptTestCase> cases_;
    unsigned failures_ = 0;
    unsigned checks_ = 0;
    bool named_ = false;
};

bool IsCheck(std::string_view line) {
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    return line.starts_with("expect ") || line.starts_with("expect\t");
}

std::string SummaryLine(const CheckTally& tally) {
    const std::string checks = CountText(tally.Checks()) + (tally.Checks() == 1 ? " check" : " checks");
    if (tally.Failures() == 0) return checks + " passed";
    return CountText(tally.Failures()) + (tally.Failures() == 1 ? " failure" : " failures") + " in " + checks;
}

}  // namespace

int RunConsole(const FirmwareImage& image, const std::optional<std::filesystem::path>& imagePath,
               DebuggedMachine& target, std::istream& in, std::ostream& out, bool interactive,
               const ConsoleChecks& checks) {
    Debugger debugger(target);
    const Debugger::DebugFileStatus status = debugger.Load(image, imagePath);
    // An image from a file is named by the load report below; the status
    // text says why another one runs.
    if (image.source.empty() && !image.statusText.empty()) out << image.statusText << '\n';
    Print(out, DescribeLoad(imagePath ? imagePath->string() : "the built-in image", image.bytes.size(), status));

    CommandInterpreter interpreter(debugger, checks.timedRunner);
    if (checks.link) {
        interpreter.SetRunRequest(
            [link = checks.link](Debugger& d, std::uint64_t maxSteps) { return link->Run(d, maxSteps); });
    }
    const InterruptPauses interrupts;
    const bool script = checks.scriptName.has_value();
    CheckTally tally(checks.scriptName.value_or("console"));
    std::string line;
    for (unsigned number = 1;; ++number) {
        if (interactive) out << "(vardek) " << std::flush;
        const LineRead read = ReadLine(in, line, maxConsoleLineBytes);
        if (read == LineRead::End) break;
        CommandOutput output;
        if (read == LineRead::TooLong) {
            output.lines = {"error: The command is longer than " + std::to_string(maxConsoleLineBytes) + " bytes."};
        } else {
            tally.SeeComment(line);
            runningDebugger.store(&debugger);
            output = interpreter.Execute(line);
            runningDebugger.store(nullptr);
        }
        if (checks.link) checks.link->CommandDone();
        const bool failed = output.checkFailed || (script && !output.lines.empty() && output.lines[0].starts_with("error: "));
        std::optional<std::string> failure;
        if (failed) {
            failure = "line " + std::to_string(number) + ": " + output.lines.front();
            output.lines.front() = "FAIL " + *failure;
        }
        tally.Count(IsCheck(line), failure);
        Print(out, output.lines);
        if (output.quit) break;
    }
    if (script) Print(out, {SummaryLine(tally)});
    if (checks.junitReport) WriteJunitReport(*checks.junitReport, checks.scriptName.value_or("console"), tally.Cases());
    return tally.Failures() == 0 ? 0 : 1;
}

}  // namespace vardek
