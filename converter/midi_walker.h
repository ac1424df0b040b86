// The one event walk behind both MIDI writers: it finds the track to walk,
// keeps the absolute time in ticks and hands every note event to a handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "converter/midi_image.h"

namespace melotab {

// What a writer does with the note events of a walk, in file order.
// A note-on with velocity 0 arrives as a note-off.
class MidiNoteHandler {
public:
    virtual ~MidiNoteHandler() = default;
    virtual void onNoteOn(std::int32_t tick, std::uint8_t key) = 0;
    virtual void onNoteOff(std::int32_t tick, std::uint8_t key) = 0;
};

// The bytes of one "MTrk" chunk's events: [begin, end) of the image.
struct MidiTrackSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::uint32_t declaredLength = 0;  // what the chunk's header claims

    // The file ends before the chunk does.
    bool cutShort() const { return end - begin < declaredLength; }
};

// The header's division (ticks per quarter note), read as a plain unsigned
// 16-bit number at offset 12; 0 for an image too short to hold it.
unsigned MidiDivision(const MidiImage& image);

// Every "MTrk" chunk behind the header, in file order; other chunks are
// passed over. Empty when the image does not start with a complete "MThd"
// header. A header length below the standard 6 is taken as 6, and a chunk
// whose length runs past the end of the image is cut at the end.
std::vector<MidiTrackSpan> FindMidiTracks(const MidiImage& image);

// Why the image cannot be converted with the given track choice (0 = the
// first track with notes, n = track n, which must hold a note event), as a
// phrase that fits behind the file's name, e.g. "it is not a MIDI file (it
// holds no track)"; nothing when it can.
std::optional<std::string> MidiImageProblem(const MidiImage& image, int track = 0);

// One walk of one track of `image` (one of FindMidiTracks), by the rules
// every walk follows.
void WalkMidiTrack(const MidiImage& image, MidiTrackSpan track, MidiNoteHandler& handler);

class MidiWalker {
public:
    // track 0 walks the first track that holds a note event (the first
    // track when none does); track n >= 1 walks track n. An image with a
    // problem (see MidiImageProblem) walks nothing.
    explicit MidiWalker(const MidiImage& image, int track = 0);

    // The writers' duration unit: a quarter of the division, in ticks.
    int timeUnit() const { return timeUnit_; }

    // The track walked, counting from 1; 0 when the image walks nothing.
    int trackNumber() const { return trackNumber_; }

    // Runs one walk from the start of the track to its end-of-track event,
    // or to the end of the chunk, whichever comes first.
    void walk(MidiNoteHandler& handler) const;

private:
    const MidiImage& image_;
    std::optional<MidiTrackSpan> track_;
    int trackNumber_ = 0;
    int timeUnit_ = 0;
};

}  // namespace melotab
