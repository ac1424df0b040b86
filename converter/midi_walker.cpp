#include "converter/midi_walker.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace melotab {

namespace {

constexpr std::size_t kHeaderDataOffset = 8;  // behind "MThd" and its length
constexpr std::size_t kStandardHeaderLength = 6;
constexpr std::size_t kChunkHeaderSize = 8;  // tag and 32-bit length
constexpr std::uint8_t kEndOfTrack = 0x2F;
constexpr unsigned kSmallestDivision = 4;  // a quarter of it is one tick

std::uint32_t ReadBigEndian32(const std::uint8_t* bytes)
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

bool HasTag(const MidiImage& image, std::size_t offset, const char* tag)
{
    return image.size() >= offset + 4 && std::memcmp(image.bytes.data() + offset, tag, 4) == 0;
}

// The data bytes behind a channel status byte 0x80-0xEF: program change and
// channel pressure carry one, all others two.
std::size_t ChannelDataLength(std::uint8_t status)
{
    const std::uint8_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

// Channel events, system exclusive (0xF0, 0xF7) and meta events (0xFF).
bool IsEventStatus(std::uint8_t status)
{
    return status < 0xF0 || status == 0xF0 || status == 0xF7 || status == 0xFF;
}

// A cursor over one track that never reads past its end: every read reports
// whether the bytes were there.
class TrackReader {
public:
    TrackReader(const MidiImage& image, MidiTrackSpan span)
        : bytes_(image.bytes.data()), position_(span.begin), end_(span.end)
    {
    }

    bool atEnd() const { return position_ >= end_; }

    bool peek(std::uint8_t& byte) const
    {
        if (atEnd())
            return false;
        byte = bytes_[position_];
        return true;
    }

    bool read(std::uint8_t& byte)
    {
        if (!peek(byte))
            return false;
        ++position_;
        return true;
    }

    // A variable-length quantity of one to four bytes; a fourth byte ends
    // the number whatever its top bit.
    bool readQuantity(std::uint32_t& value)
    {
        value = 0;
        for (int count = 0; count < 4; ++count) {
            std::uint8_t byte = 0;
            if (!read(byte))
                return false;
            value = (value << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0)
                return true;
        }
        return true;
    }

    bool skip(std::uint32_t count)
    {
        if (count > end_ - position_) {
            position_ = end_;
            return false;
        }
        position_ += count;
        return true;
    }

private:
    const std::uint8_t* bytes_;
    std::size_t position_;
    std::size_t end_;
};

// The absolute time stops at the largest signed 32-bit tick instead of
// wrapping, so every later time is at least every earlier one.
std::int32_t AddDelta(std::int32_t tick, std::uint32_t delta)
{
    const std::int64_t sum = std::int64_t{tick} + delta;
    return static_cast<std::int32_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

// One walk of one track. Each step reads a delta time and an event and
// tells whether the walk goes on; it ends at the end-of-track event or when
// the next read would pass the end of the track.
class TrackWalk {
public:
    TrackWalk(const MidiImage& image, MidiTrackSpan track, MidiNoteHandler& handler)
        : reader_(image, track), handler_(handler)
    {
    }

    void run()
    {
        while (step()) {}
    }

private:
    bool step()
    {
        std::uint32_t delta = 0;
        if (!reader_.readQuantity(delta))
            return false;
        tick_ = AddDelta(tick_, delta);

        std::uint8_t status = 0;
        if (!reader_.peek(status))
            return false;
        if (status < 0x80) {
            // A data byte where a status byte belongs reuses the last channel
            // status. With none yet, the byte is read again as a delta time.
            return runningStatus_ == 0 || channelEvent(runningStatus_);
        }
        if (!IsEventStatus(status)) {
            // 0xF1-0xF6 and 0xF8-0xFE start no event in a file: the byte is
            // read again as the start of a delta time.
            return true;
        }
        reader_.read(status);
        if (status < 0xF0)
            return channelEvent(status);
        if (status == 0xFF)
            return metaEvent();
        return skipWithLength();  // system exclusive, 0xF0 or 0xF7
    }

    bool channelEvent(std::uint8_t status)
    {
        runningStatus_ = status;
        std::uint8_t data[2] = {0, 0};
        for (std::size_t i = 0; i < ChannelDataLength(status); ++i)
            if (!reader_.read(data[i]))
                return false;
        const std::uint8_t kind = status & 0xF0;
        const std::uint8_t key = data[0];
        const std::uint8_t velocity = data[1];
        if (kind == 0x90 && velocity != 0)
            handler_.onNoteOn(tick_, key);
        else if (kind == 0x80 || kind == 0x90)
            handler_.onNoteOff(tick_, key);
        return true;
    }

    bool metaEvent()
    {
        std::uint8_t type = 0;
        return reader_.read(type) && type != kEndOfTrack && skipWithLength();
    }

    bool skipWithLength()
    {
        std::uint32_t length = 0;
        return reader_.readQuantity(length) && reader_.skip(length);
    }

    TrackReader reader_;
    MidiNoteHandler& handler_;
    std::int32_t tick_ = 0;
    std::uint8_t runningStatus_ = 0;  // the last channel status byte, 0 for none
};

// Records only whether a track holds a note event.
class NoteFinder final : public MidiNoteHandler {
public:
    bool found = false;
    void onNoteOn(std::int32_t, std::uint8_t) override { found = true; }
    void onNoteOff(std::int32_t, std::uint8_t) override { found = true; }
};

bool HoldsNoteEvent(const MidiImage& image, MidiTrackSpan track)
{
    NoteFinder finder;
    WalkMidiTrack(image, track, finder);
    return finder.found;
}

// "only track 2 holds notes", "the tracks with notes are 2, 3 and 5".
std::string TracksWithNotesText(const MidiImage& image, const std::vector<MidiTrackSpan>& tracks)
{
    constexpr std::size_t kMaxNamed = 10;
    std::vector<std::size_t> named;
    std::size_t count = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (!HoldsNoteEvent(image, tracks[i]))
            continue;
        if (++count <= kMaxNamed)
            named.push_back(i + 1);
    }
    if (count == 0)
        return "none of its tracks holds notes";
    if (count == 1)
        return "only track " + std::to_string(named.front()) + " holds notes";
    std::string text = "the tracks with notes are ";
    for (std::size_t i = 0; i < named.size(); ++i) {
        if (i != 0)
            text += (i + 1 == named.size() && count == named.size()) ? " and " : ", ";
        text += std::to_string(named[i]);
    }
    if (count > named.size())
        text += " and " + std::to_string(count - named.size()) + " more";
    return text;
}

// The number (from 1) of the track to walk, 0 for none.
int ChooseTrack(const std::vector<MidiTrackSpan>& tracks, const MidiImage& image, int track)
{
    if (tracks.empty())
        return 0;
    if (track >= 1)
        return static_cast<std::size_t>(track) <= tracks.size() ? track : 0;
    const auto withNotes =
        std::find_if(tracks.begin(), tracks.end(), [&](MidiTrackSpan span) { return HoldsNoteEvent(image, span); });
    return withNotes != tracks.end() ? static_cast<int>(withNotes - tracks.begin()) + 1 : 1;
}

}  // namespace

void WalkMidiTrack(const MidiImage& image, MidiTrackSpan track, MidiNoteHandler& handler)
{
    TrackWalk(image, track, handler).run();
}

unsigned MidiDivision(const MidiImage& image)
{
    if (image.size() < 14)
        return 0;
    return (unsigned{image.bytes[12]} << 8) | image.bytes[13];
}

std::vector<MidiTrackSpan> FindMidiTracks(const MidiImage& image)
{
    std::vector<MidiTrackSpan> tracks;
    if (!HasTag(image, 0, "MThd") || image.size() < kHeaderDataOffset)
        return tracks;
    const std::uint64_t headerLength =
        std::max<std::uint64_t>(ReadBigEndian32(image.bytes.data() + 4), kStandardHeaderLength);
    if (kHeaderDataOffset + headerLength > image.size())
        return tracks;

    std::uint64_t chunk = kHeaderDataOffset + headerLength;
    while (chunk + kChunkHeaderSize <= image.size()) {
        const std::uint64_t dataBegin = chunk + kChunkHeaderSize;
        const std::uint32_t declaredLength = ReadBigEndian32(image.bytes.data() + chunk + 4);
        const std::uint64_t dataEnd = std::min<std::uint64_t>(dataBegin + declaredLength, image.size());
        if (HasTag(image, static_cast<std::size_t>(chunk), "MTrk"))
            tracks.push_back({static_cast<std::size_t>(dataBegin), static_cast<std::size_t>(dataEnd), declaredLength});
        chunk = dataEnd;
    }
    return tracks;
}

std::optional<std::string> MidiImageProblem(const MidiImage& image, int track)
{
    if (!HasTag(image, 0, "MThd"))
        return "it is not a MIDI file (it does not start with \"MThd\")";
    if (image.size() < kHeaderDataOffset + kStandardHeaderLength)
        return "it is not a MIDI file (its header is incomplete)";
    const std::vector<MidiTrackSpan> tracks = FindMidiTracks(image);
    if (tracks.empty())
        return "it is not a MIDI file (it holds no track)";
    const unsigned division = MidiDivision(image);
    if (division < kSmallestDivision)
        return "its division of " + std::to_string(division) +
               " ticks per quarter note is below 4, the smallest that can be converted";
    if (track < 0 || static_cast<std::size_t>(track) > tracks.size())
        return "it has no track " + std::to_string(track) + " (it holds " + std::to_string(tracks.size()) +
               (tracks.size() == 1 ? " track)" : " tracks)");
    if (track >= 1 && !HoldsNoteEvent(image, tracks[static_cast<std::size_t>(track) - 1]))
        return "its track " + std::to_string(track) + " holds no notes (" + TracksWithNotesText(image, tracks) + ")";
    return std::nullopt;
}

MidiWalker::MidiWalker(const MidiImage& image, int track) : image_(image)
{
    if (MidiImageProblem(image, track))
        return;
    timeUnit_ = static_cast<int>(MidiDivision(image) / 4);
    const std::vector<MidiTrackSpan> tracks = FindMidiTracks(image);
    trackNumber_ = ChooseTrack(tracks, image, track);
    if (trackNumber_ != 0)
        track_ = tracks[static_cast<std::size_t>(trackNumber_) - 1];
}

void MidiWalker::walk(MidiNoteHandler& handler) const
{
    if (track_)
        WalkMidiTrack(image_, *track_, handler);
}

}  // namespace melotab
