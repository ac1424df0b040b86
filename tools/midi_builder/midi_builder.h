// A tiny Standard MIDI File writer: the build's demo melodies and the
// converter's test fixtures are made with it.
//
//   MidiTrackBuilder track;
//   track.noteOn(0, 60).noteOff(96, 60).endOfTrack(96);
//   std::vector<std::uint8_t> file = MidiFileBytes(96, {track});
//
// Times are absolute ticks; each event's delta time is taken from the event
// before it. raw() appends bytes exactly as given, for malformed tracks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace midi_builder {

// The standard's variable-length quantity: 7 bits a byte, most significant
// first, the top bit set on every byte but the last.
inline std::vector<std::uint8_t> VariableLength(std::uint32_t value)
{
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(value & 0x7F)};
    for (value >>= 7; value != 0; value >>= 7)
        bytes.insert(bytes.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    return bytes;
}

inline void AppendBigEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int size)
{
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

class MidiTrackBuilder {
public:
    // A channel event at `tick`: its status byte and data bytes.
    MidiTrackBuilder& event(std::uint32_t tick, std::initializer_list<std::uint8_t> eventBytes)
    {
        delta(tick);
        bytes.insert(bytes.end(), eventBytes);
        return *this;
    }

    MidiTrackBuilder& noteOn(std::uint32_t tick, std::uint8_t key, std::uint8_t velocity = 100,
                             std::uint8_t channel = 0)
    {
        return event(tick, {static_cast<std::uint8_t>(0x90 | channel), key, velocity});
    }

    MidiTrackBuilder& noteOff(std::uint32_t tick, std::uint8_t key, std::uint8_t channel = 0)
    {
        return event(tick, {static_cast<std::uint8_t>(0x80 | channel), key, 64});
    }

    // A note from `start` to `end`, ended by a note-off.
    MidiTrackBuilder& note(std::uint32_t start, std::uint32_t end, std::uint8_t key)
    {
        return noteOn(start, key).noteOff(end, key);
    }

    // A meta event (0xFF type length data) or system exclusive (0xF0 or
    // 0xF7 length data), its length as a variable-length quantity.
    MidiTrackBuilder& meta(std::uint32_t tick, std::uint8_t type, const std::vector<std::uint8_t>& data)
    {
        delta(tick);
        bytes.push_back(0xFF);
        bytes.push_back(type);
        appendWithLength(data);
        return *this;
    }

    MidiTrackBuilder& sysex(std::uint32_t tick, std::uint8_t status, const std::vector<std::uint8_t>& data)
    {
        delta(tick);
        bytes.push_back(status);
        appendWithLength(data);
        return *this;
    }

    MidiTrackBuilder& endOfTrack(std::uint32_t tick) { return meta(tick, 0x2F, {}); }

    // Bytes as they stand, delta times included; the clock stays where it is.
    MidiTrackBuilder& raw(std::initializer_list<std::uint8_t> rawBytes)
    {
        bytes.insert(bytes.end(), rawBytes);
        return *this;
    }

    std::vector<std::uint8_t> bytes;

private:
    void delta(std::uint32_t tick)
    {
        const std::vector<std::uint8_t> quantity = VariableLength(tick - now_);
        bytes.insert(bytes.end(), quantity.begin(), quantity.end());
        now_ = tick;
    }

    void appendWithLength(const std::vector<std::uint8_t>& data)
    {
        const std::vector<std::uint8_t> length = VariableLength(static_cast<std::uint32_t>(data.size()));
        bytes.insert(bytes.end(), length.begin(), length.end());
        bytes.insert(bytes.end(), data.begin(), data.end());
    }

    std::uint32_t now_ = 0;
};

// A chunk: four-letter tag, 32-bit length, data.
inline void AppendChunk(std::vector<std::uint8_t>& file, const std::string& tag, const std::vector<std::uint8_t>& data)
{
    for (const char letter : tag)
        file.push_back(static_cast<std::uint8_t>(letter));
    AppendBigEndian(file, static_cast<std::uint32_t>(data.size()), 4);
    file.insert(file.end(), data.begin(), data.end());
}

// A whole file: "MThd" with the standard length 6, then one "MTrk" chunk per
// track. Format 0 for one track, 1 for several, unless given.
inline std::vector<std::uint8_t> MidiFileBytes(std::uint16_t division, const std::vector<MidiTrackBuilder>& tracks,
                                               int format = -1)
{
    std::vector<std::uint8_t> header;
    AppendBigEndian(header, format >= 0 ? static_cast<std::uint32_t>(format) : (tracks.size() > 1 ? 1u : 0u), 2);
    AppendBigEndian(header, static_cast<std::uint32_t>(tracks.size()), 2);
    AppendBigEndian(header, division, 2);
    std::vector<std::uint8_t> file;
    AppendChunk(file, "MThd", header);
    for (const MidiTrackBuilder& track : tracks)
        AppendChunk(file, "MTrk", track.bytes);
    return file;
}

// Writes `bytes` to a new file beside `path` and renames it over `path` once
// all is written, so that `path` is either the old file or the whole new one.
// Throws std::runtime_error with one sentence when that fails.
inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::filesystem::path partial = path;
    partial += ".partial";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error(partial.string() + " cannot be created.");
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    std::error_code renameError;
    if (out)
        std::filesystem::rename(partial, path, renameError);
    if (!out || renameError) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw std::runtime_error(path.string() + " cannot be written" +
                                 (renameError ? ": " + renameError.message() + "." : "."));
    }
}

}  // namespace midi_builder
