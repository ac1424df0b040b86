// melotab: the MIDI converter's command line; without arguments or with
// only a MIDI file, its dialog.
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "converter/doorbell_room.h"
#include "converter/jobs.h"
#include "converter/melody_analysis.h"

#ifdef MELOTAB_WITH_DIALOG
#include "converter/gui/dialog_main.h"
#endif

namespace melotab {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char* const kUsage =
    "Usage: melotab [FILE.mid]\n"
    "       melotab OPTION... [FILE.mid]\n"
    "Writes the doorbell firmware's tables from a Standard MIDI File.\n"
    "\n"
    "Without arguments, opens the converter dialog. With FILE.mid alone, opens the dialog\n"
    "with that file opened as its \"Open Midi\" does (midi.txt and midi_full.txt written into\n"
    "the home directory). With any option, works on the command line:\n"
    "\n"
    "  -o, --out-dir DIR    write midi.txt, then the event listing midi_full.txt, of FILE.mid\n"
    "                       into DIR (\"-o ~ FILE.mid\" is the dialog's \"Open Midi\")\n"
    "      --table-only     with FILE.mid: write midi.txt only\n"
    "      --notes          write the note period table tab_note.txt (FILE.mid may be given too)\n"
    "      --track N        walk track N (counting from 1) instead of the first track with notes\n"
    "      --info           print what the table of FILE.mid holds: tracks, division, size and\n"
    "                       length, the room in the demo doorbell, the notes and the warnings\n"
    "      --preview OUT.wav\n"
    "                       write the sound of the table of FILE.mid, as the demo doorbell\n"
    "                       plays it, to OUT.wav (8 bits, 44,100 Hz)\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "With --info or --preview, FILE.mid's tables are not written. Without -o, the tables go\n"
    "into the home directory.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read, converted or written, 2 on a usage error.\n";

struct Options {
    std::optional<std::string> midiFile;
    std::optional<std::string> outDir;
    bool tableOnly = false;
    bool notes = false;
    bool info = false;
    std::optional<std::string> previewFile;
    bool help = false;
    bool version = false;
    WalkChoice walk;
};

struct UsageError {
    std::string message;
};

int ParseTrackNumber(std::string_view text)
{
    int track = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), track);
    if (error != std::errc{} || end != text.data() + text.size() || track < 1)
        throw UsageError{"--track needs a track number from 1, not \"" + std::string(text) + "\"."};
    return track;
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> std::string_view {
            if (i + 1 >= argc)
                throw UsageError{std::string(arg) + " needs a value."};
            return argv[++i];
        };
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            if (options.midiFile)
                throw UsageError{"Only one MIDI file can be given, not \"" + *options.midiFile + "\" and \"" +
                                 std::string(arg) + "\"."};
            options.midiFile = std::string(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--table-only") {
            options.tableOnly = true;
        } else if (arg == "--notes") {
            options.notes = true;
        } else if (arg == "--info") {
            options.info = true;
        } else if (arg == "--preview") {
            options.previewFile = std::string(value());
        } else if (arg.starts_with("--preview=")) {
            options.previewFile = std::string(arg.substr(10));
        } else if (arg == "-o" || arg == "--out-dir") {
            options.outDir = std::string(value());
        } else if (arg.starts_with("--out-dir=")) {
            options.outDir = std::string(arg.substr(10));
        } else if (arg == "--track") {
            options.walk.track = ParseTrackNumber(value());
        } else if (arg.starts_with("--track=")) {
            options.walk.track = ParseTrackNumber(arg.substr(8));
        } else if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else {
            throw UsageError{"Unknown option \"" + std::string(arg) + "\"."};
        }
    }
    if (options.help || options.version)
        return options;
    const bool describes = options.info || options.previewFile;
    if (!options.midiFile && (options.tableOnly || options.walk.track != 0 || describes))
        throw UsageError{"--table-only, --track, --info and --preview need a MIDI file."};
    if (options.tableOnly && describes)
        throw UsageError{"--table-only writes a table, which --info and --preview do not."};
    if (!options.midiFile && !options.notes)
        throw UsageError{"Give a MIDI file, --notes, or both."};
    return options;
}

// Reads the input before anything is written, so that a refused input
// leaves every output file as it was.
int RunJobs(const Options& options)
{
    const std::filesystem::path outDir = options.outDir ? std::filesystem::path(*options.outDir) : DefaultOutputDir();
    auto fail = [](const std::string& message) {
        std::cerr << "melotab: " << message << '\n';
        return kExitFailure;
    };
    if (options.midiFile) {
        MidiImage image;
        if (JobError error = ReadMidiFile(*options.midiFile, image, options.walk))
            return fail(*error);
        if (options.info)
            std::cout << MelodyInfoText(AnalyseMelody(image, options.walk.track), DemoDoorbellRoom());
        JobError error;
        if (options.previewFile)
            error = RunPreviewJob(image, *options.previewFile, options.walk);
        else if (!options.info)
            error = options.tableOnly ? RunExtractJob(image, outDir, options.walk)
                                      : RunOpenMidiJob(image, outDir, options.walk);
        if (error)
            return fail(*error);
    }
    if (options.notes)
        if (JobError error = RunGenerateNoteJob(outDir))
            return fail(*error);
    return EXIT_SUCCESS;
}

// "melotab FILE.mid", as a file manager's "Open With" starts it.
bool IsDialogWithFile(int argc, char** argv)
{
    return argc == 2 && argv[1][0] != '\0' && argv[1][0] != '-';
}

}  // namespace

}  // namespace melotab

using namespace melotab;

int main(int argc, char** argv)
{
    if (argc <= 1 || IsDialogWithFile(argc, argv)) {
#ifdef MELOTAB_WITH_DIALOG
        std::optional<std::filesystem::path> midiFile;
        if (argc == 2)
            midiFile = argv[1];
        return RunDialog(argc, argv, midiFile);
#else
        std::cerr << "melotab: this build has no dialog; give an option, e.g. -o DIR FILE.mid or --notes.\n" << kUsage;
        return kExitUsage;
#endif
    }
    try {
        const Options options = ParseOptions(argc, argv);
        if (options.help) {
            std::cout << kUsage;
            return EXIT_SUCCESS;
        }
        if (options.version) {
            std::cout << "melotab " MELOTAB_VERSION "\n";
            return EXIT_SUCCESS;
        }
        return RunJobs(options);
    } catch (const UsageError& error) {
        std::cerr << "melotab: " << error.message << "\nTry \"melotab --help\".\n";
        return kExitUsage;
    }
}
