// vardek --console: the debugger with no window and no sound, driven by
// commands on standard input, one a line, answered on standard output.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>

#include "host/debugger/debugged_machine.h"
#include "host/image/firmware_image.h"

namespace vardek {

// The longest command line read; a longer one is refused whole.
inline constexpr std::size_t maxConsoleLineBytes = 4096;

// Runs commands from `in` until `quit` or the end of the input, then
// returns 0. `imagePath` is where `image` came from, for its debug file;
// the firmware runs on `target`, as its setup has it.
// While a run is going on, an interrupt (Ctrl+C) pauses it; at the prompt
// it ends the program as usual.
int RunConsole(const FirmwareImage& image, const std::optional<std::filesystem::path>& imagePath,
               DebuggedMachine& target, std::istream& in, std::ostream& out, bool interactive);

}  // namespace vardek
