// The converter's dialog program (melotab started without arguments, or
// with only a MIDI file).
#pragma once

#include <filesystem>
#include <optional>

namespace melotab {

// Runs the dialog until it is closed, with `midiFile` opened first as
// "Open Midi" opens a file; returns the process exit status.
int RunDialog(int& argc, char** argv, const std::optional<std::filesystem::path>& midiFile = std::nullopt);

}  // namespace melotab
