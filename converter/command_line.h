// melotab's command line: the options read into what the program is asked
// to do, and the refusals of a command line that cannot be run.
#pragma once

#include <optional>
#include <string>

#include "converter/jobs.h"

namespace melotab {

struct Options {
    std::optional<std::string> midiFile;
    std::optional<std::string> outDir;
    bool tableOnly = false;
    bool notes = false;
    bool info = false;
    bool fit = false;  // choose walk.rules.transpose by the notes
    std::optional<std::string> previewFile;
    bool help = false;
    bool version = false;
    WalkChoice walk;
};

// A command line that cannot be run, said in one sentence.
struct UsageError {
    std::string message;
};

// Reads argv[1] to argv[argc - 1]. Throws UsageError for an unknown option,
// an option without its value, a bad track number, transposition or chord
// rule, a second MIDI file, and
// (unless --help or --version is given) options that do not go together.
// An option given twice counts as given last.
Options ParseOptions(int argc, const char* const* argv);

}  // namespace melotab
