// vardek --console: the debugger with no window and no sound, driven by
// commands on standard input, one a line, answered on standard output.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "host/debugger/debugged_machine.h"
#include "host/debugger/debugger.h"
#include "host/debugger/timed_run.h"
#include "host/image/firmware_image.h"

namespace vardek {

// The longest command line read; a longer one is refused whole.
inline constexpr std::size_t maxConsoleLineBytes = 4096;

// What a front end joins to the console's machine from outside, in real
// time: a pseudo-terminal on the part's serial port.
class ConsoleLink {
public:
    virtual ~ConsoleLink() = default;
    // `run [N]`: until a breakpoint or watch, N steps, or a pause (Ctrl+C).
    virtual StopEvent Run(Debugger& debugger, std::uint64_t maxSteps) = 0;
    // After every command: what the command's steps sent goes out.
    virtual void CommandDone() = 0;
};

// How a console session tests firmware: the runs in emulated time its
// run-for and expect tone take, and for a script (--script) its name and
// where its JUnit report goes.
struct ConsoleChecks {
    TimedRunner* timedRunner = nullptr;
    // A script's name for its report. In a script a command that fails
    // fails its test as an expect does.
    std::optional<std::string> scriptName;
    std::optional<std::filesystem::path> junitReport;
    // Runs `run` and has a turn after each command, if given.
    ConsoleLink* link = nullptr;
};

// Runs commands from `in` until `quit` or the end of the input. Returns 0,
// or 1 when an expect did not hold (or, in a script, a command failed),
// each printed as "FAIL line N: ...". `imagePath` is where `image` came
// from, for its debug file; the firmware runs on `target`, as its setup
// has it. While a run is going on, an interrupt (Ctrl+C) pauses it; at the
// prompt it ends the program as usual. Throws OutputFileError when the
// JUnit report cannot be written.
int RunConsole(const FirmwareImage& image, const std::optional<std::filesystem::path>& imagePath,
               DebuggedMachine& target, std::istream& in, std::ostream& out, bool interactive,
               const ConsoleChecks& checks = {});

}  // namespace vardek
