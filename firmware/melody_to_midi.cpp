// melody_to_midi MELODY MIDI: writes the Standard MIDI File of a melody text.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <variant>

#include "firmware/melody_source.h"
#include "tools/midi_builder/midi_builder.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: melody_to_midi MELODY.melody OUT.mid\n");
        return 2;
    }
    const auto melody = ReadMelodyFile(argv[1]);
    if (const auto* error = std::get_if<std::string>(&melody)) {
        std::fprintf(stderr, "melody_to_midi: %s\n", error->c_str());
        return 1;
    }
    try {
        midi_builder::WriteBytes(argv[2], MelodyMidiBytes(std::get<Melody>(melody)));
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "melody_to_midi: %s\n", error.what());
        return 1;
    }
    return 0;
}
