// vardek --console: the debugger with no window and no sound, driven by
// commands on standard input, one a line, answered on standard output.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>

#include "host/debugger/debugged_machine.h"
#include "host/debugger/debugger.h"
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

// Runs commands from `in` until `quit` or the end of the input, then
// returns 0. `imagePath` is where `image` came from, for its debug file;
// the firmware runs on `target`, as its setup has it, and `link`, if
// given, runs `run` and has a turn after each command.
// While a run is going on, an interrupt (Ctrl+C) pauses it; at the prompt
// it ends the program as usual.
int RunConsole(const FirmwareImage& image, const std::optional<std::filesystem::path>& imagePath,
               DebuggedMachine& target, std::istream& in, std::ostream& out, bool interactive,
               ConsoleLink* link = nullptr);

}  // namespace vardek
