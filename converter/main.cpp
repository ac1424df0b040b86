// melotab: the MIDI converter's command line; without arguments or with
// only a MIDI file, its dialog.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "converter/command_line.h"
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
    "Writes the doorbell firmware's tables from a Standard MIDI File, or from a ring tone\n"
    "(RTTTL, \"name:d=4,o=5,b=125:8c6,8d6,4e6\") in a .rtttl file or a one-line .txt file, which\n"
    "can stand wherever FILE.mid does.\n"
    "\n"
    "Without arguments, opens the converter dialog. With FILE.mid alone, opens the dialog\n"
    "with that file opened as its \"Open Midi\" does (midi.txt and midi_full.txt written into\n"
    "the home directory). With any option, works on the command line:\n"
    "\n"
    "  -o, --out-dir DIR    write midi.txt, then the event listing midi_full.txt, of FILE.mid\n"
    "                       into DIR (\"-o ~ FILE.mid\" is the dialog's \"Open Midi\")\n"
    "      --table-only     with FILE.mid: write midi.txt only\n"
    "      --notes          write the note period table tab_note.txt (FILE.mid may be given too)\n"
    "      --track N        walk track N (counting from 1, as --info lists them; it must hold\n"
    "                       notes) instead of the first track with notes\n"
    "      --transpose N    move the table's notes by N semitones, -48 to 48 (the listing\n"
    "                       keeps the file's keys)\n"
    "      --fit            transpose by the shift that puts the most note time inside keys\n"
    "                       60-89 (C4-F6), which the table holds: whole octaves first, then\n"
    "                       semitones\n"
    "      --chords highest|lowest|last\n"
    "                       the note of notes that start together that the table keeps\n"
    "                       (last, the one the file gives last, unless told)\n"
    "      --info           print what the table of FILE.mid holds: tracks, division, size and\n"
    "                       length, the room in the demo doorbell, the notes, the shift --fit\n"
    "                       would choose and the notes each shift folds, and the warnings\n"
    "      --preview OUT.wav\n"
    "                       write the sound of the table of FILE.mid, as the demo doorbell\n"
    "                       plays it, to OUT.wav (8 bits, 44,100 Hz)\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "With --info or --preview, FILE.mid's tables are not written. Without -o, the tables go\n"
    "into the home directory.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read, converted or written, 2 on a usage error.\n";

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
        WalkChoice walk = options.walk;
        if (JobError error = ReadTuneFile(*options.midiFile, image, walk))
            return fail(*error);
        if (options.fit)
            walk.rules.transpose = AnalyseMelody(image, walk.track, walk.rules).keyUse.fittingTranspose();
        if (options.info)
            std::cout << MelodyInfoText(AnalyseMelody(image, walk.track, walk.rules), DemoDoorbellRoom());
        JobError error;
        if (options.previewFile)
            error = RunPreviewJob(image, *options.previewFile, walk);
        else if (!options.info)
            error = options.tableOnly ? RunExtractJob(image, outDir, walk) : RunOpenMidiJob(image, outDir, walk);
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
