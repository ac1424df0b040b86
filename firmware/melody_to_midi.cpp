// melody_to_midi MELODY MIDI: writes the Standard MIDI File of a melody text.
#include <cstdio>
#include <fstream>
#include <string>
#include <variant>

#include "melody_source.h"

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
    const std::vector<std::uint8_t> bytes = MelodyMidiBytes(std::get<Melody>(melody));
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "melody_to_midi: %s: cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
