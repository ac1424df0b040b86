// Writes the fuzzer's seed corpus: small MIDI files of every event kind.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tools/midi_builder/midi_builder.h"

namespace melotab {

using midi_builder::MidiFileBytes;
using midi_builder::MidiTrackBuilder;

}  // namespace melotab

using namespace melotab;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: midi_fuzz_seeds DIR\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    MidiTrackBuilder melody;
    melody.meta(0, 0x03, {'b', 'e', 'l', 'l'})
        .note(0, 96, 60)
        .note(96, 192, 62)
        .note(288, 480, 64)
        .noteOn(480, 67)
        .noteOn(500, 67, 0)
        .endOfTrack(500);
    MidiTrackBuilder conductor;
    conductor.meta(0, 0x51, {0x07, 0xA1, 0x20}).endOfTrack(0);
    MidiTrackBuilder kinds;
    kinds.event(0, {0xA0, 60, 10})
        .event(0, {0xB0, 7, 100})
        .event(0, {0xC0, 5})
        .event(0, {0xD0, 9})
        .event(0, {0xE0, 0, 64})
        .sysex(20000, 0xF0, {0x43, 0xF7})
        .sysex(0, 0xF7, {0xF8})
        .noteOn(30, 90)
        .noteOn(30, 100)
        .noteOff(60, 90)
        .endOfTrack(60);
    MidiTrackBuilder running;
    running.raw(
        {0x00, 0x90, 0x3C, 0x40, 0x18, 0x3C, 0x00, 0x18, 0x3E, 0x40, 0x81, 0x00, 0x3E, 0x00, 0x00, 0xFF, 0x2F, 0x00});

    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds = {
        {"melody.mid", MidiFileBytes(96, {melody})},
        {"format1.mid", MidiFileBytes(480, {conductor, melody, kinds})},
        {"kinds.mid", MidiFileBytes(4, {kinds})},
        {"running.mid", MidiFileBytes(120, {running})},
    };
    for (const auto& [name, bytes] : seeds)
        midi_builder::WriteBytes(dir / name, bytes);
    return 0;
}
