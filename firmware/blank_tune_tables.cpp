// blank_tune_tables DIR: writes the tables of a tune without notes into DIR,
// midi.txt (only the end mark) and tab_note.txt, so that the doorbell built
// from them shows how much program memory its code and note table take.
#include <cstdio>
#include <filesystem>

#include "converter/jobs.h"
#include "converter/melody_table.h"
#include "converter/output_file.h"

using namespace melotab;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: blank_tune_tables DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    JobError error = RunGenerateNoteJob(dir);
    if (!error)
        error = WriteOutputFile(dir / "midi.txt", [](std::ostream& out) { WriteMelodyTable(MidiImage{}, out); });
    if (error) {
        std::fprintf(stderr, "blank_tune_tables: %s\n", error->c_str());
        return 1;
    }
    return 0;
}
