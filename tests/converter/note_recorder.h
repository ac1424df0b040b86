// The note events a MIDI walk hands its writer, recorded in order, for the
// tests of the walk and of the images built for it.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "converter/midi_walker.h"

namespace melotab {

struct NoteEvent {
    bool on;
    std::int32_t tick;
    int key;
    bool operator==(const NoteEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const NoteEvent& event)
{
    return out << (event.on ? "on@" : "off@") << event.tick << " key " << event.key;
}

class NoteRecorder final : public MidiNoteHandler {
public:
    std::vector<NoteEvent> events;
    void onNoteOn(std::int32_t tick, std::uint8_t key) override { events.push_back({true, tick, key}); }
    void onNoteOff(std::int32_t tick, std::uint8_t key) override { events.push_back({false, tick, key}); }
};

}  // namespace melotab
