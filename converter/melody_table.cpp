#include "converter/melody_table.h"

#include <array>

#include "converter/hex_text.h"
#include "converter/midi_walker.h"

namespace melotab {

namespace {

constexpr std::uint32_t kPieceValue = 0xE0;  // duration code 7, the unit of long notes
constexpr int kEntriesPerLine = 10;

// The single voice of the melody: every note-on ends what still sounds, and
// silence becomes a rest only after notes ended by their note-offs.
class MelodyTableRules final : public MidiNoteHandler {
public:
    MelodyTableRules(MelodyTableListener& listener, int timeUnit, MelodyRules rules)
        : listener_(listener), timeUnit_(timeUnit), rules_(rules)
    {
        noteStart_.fill(kSilent);
    }

    void onNoteOn(std::int32_t tick, std::uint8_t key) override
    {
        lastTick_ = tick;
        if (dropsChordNote(tick, key))
            return;
        bool closedANote = false;
        for (std::size_t sounding = 0; sounding < noteStart_.size(); ++sounding) {
            if (noteStart_[sounding] == kSilent)
                continue;
            // Rule A: a note cut short by the next note-on.
            const auto soundingKey = static_cast<std::uint8_t>(sounding);
            const MelodyStretch note = noteStretch(soundingKey, tick, MelodyStretch::Ending::NextNoteOn, key);
            writeLength(note.units, indexOf(soundingKey), Split::OnePieceFewer, Prefix::Capital);
            listener_.onStretch(note);
            noteStart_[sounding] = kSilent;
            closedANote = true;
        }
        noteStart_[key] = tick;
        if (closedANote)
            return;
        // Rule B: the silence since the last release.
        const int restUnits = unitsSince(lastRelease_, tick);
        if (restUnits <= 0)
            return;
        writeLength(restUnits, kRestIndex, Split::OnePieceFewer, Prefix::Lower);
        listener_.onStretch({.rest = true,
                             .startTick = lastRelease_,
                             .endTick = tick,
                             .units = restUnits,
                             .ending = MelodyStretch::Ending::NextNoteOn,
                             .nextKey = played(key)});
    }

    void onNoteOff(std::int32_t tick, std::uint8_t key) override
    {
        lastTick_ = tick;
        if (noteStart_[key] == kSilent)
            return;
        lastRelease_ = tick;
        const MelodyStretch note = noteStretch(key, tick, MelodyStretch::Ending::OwnNoteOff, 0);
        noteStart_[key] = kSilent;
        // Rule C: a note ended by its own note-off.
        writeLength(note.units, indexOf(key), Split::WholePieces, Prefix::Lower);
        listener_.onStretch(note);
    }

    // Notes still sounding when the track ends are not written.
    void finish()
    {
        for (std::size_t sounding = 0; sounding < noteStart_.size(); ++sounding) {
            if (noteStart_[sounding] != kSilent)
                listener_.onStretch(
                    noteStretch(static_cast<std::uint8_t>(sounding), lastTick_, MelodyStretch::Ending::EndOfTrack, 0));
        }
    }

private:
    static constexpr std::int32_t kSilent = -1;
    static constexpr int kRestIndex = 0;

    // How many code-7 pieces a length of 8 or more gives: rules A and B
    // write one fewer than its whole eighths (none below 16), rule C all.
    enum class Split { OnePieceFewer, WholePieces };
    // The prefix of the entry that carries the length's last 1-7 units.
    enum class Prefix { Lower, Capital };

    int unitsSince(std::int32_t start, std::int32_t tick) const { return (tick - start) / timeUnit_; }

    std::uint8_t played(std::uint8_t key) const { return TransposedKey(key, rules_.transpose); }
    int indexOf(std::uint8_t key) const { return NoteIndex(played(key)); }

    // Under the highest and lowest rules a note-on at the tick the sounding
    // note began is one more note of its chord: unless the rule prefers it,
    // it is dropped and the sounding note goes on. (At most one note sounds:
    // every note-on closes the others.)
    bool dropsChordNote(std::int32_t tick, std::uint8_t key)
    {
        if (rules_.chords == ChordRule::Last)
            return false;
        for (std::size_t sounding = 0; sounding < noteStart_.size(); ++sounding) {
            if (noteStart_[sounding] != tick)
                continue;
            const bool preferred = rules_.chords == ChordRule::Highest ? key > sounding : key < sounding;
            if (preferred)
                return false;
            listener_.onStretch({.key = played(key),
                                 .fileKey = key,
                                 .startTick = tick,
                                 .endTick = tick,
                                 .ending = MelodyStretch::Ending::NextNoteOn,
                                 .nextKey = played(static_cast<std::uint8_t>(sounding))});
            return true;
        }
        return false;
    }

    MelodyStretch noteStretch(std::uint8_t key, std::int32_t tick, MelodyStretch::Ending ending,
                              std::uint8_t nextKey) const
    {
        const std::int32_t start = noteStart_[key];
        return {.key = played(key),
                .fileKey = key,
                .startTick = start,
                .endTick = tick,
                .units = unitsSince(start, tick),
                .ending = ending,
                .nextKey = played(nextKey)};
    }

    void writeLength(int length, int index, Split split, Prefix lastPrefix)
    {
        int pieces = 0;
        if (split == Split::WholePieces)
            pieces = length > 7 ? length / 8 : 0;
        else
            pieces = length >= 16 ? length / 8 - 1 : 0;
        for (int piece = 0; piece < pieces; ++piece)
            writeEntry(kPieceValue + static_cast<std::uint32_t>(index), Prefix::Capital);
        const int rest = length > 7 ? length % 8 : length;
        if (rest != 0)
            writeEntry(static_cast<std::uint32_t>(rest * 32 + index), lastPrefix);
    }

    void writeEntry(std::uint32_t value, Prefix prefix)
    {
        listener_.onEntry({static_cast<std::uint8_t>(value), prefix == Prefix::Capital});
    }

    MelodyTableListener& listener_;
    const int timeUnit_;
    const MelodyRules rules_;
    std::array<std::int32_t, 256> noteStart_{};
    std::int32_t lastRelease_ = 0;
    std::int32_t lastTick_ = 0;
};

// The entries as the table's text: "0x" or "0X", lowercase hexadecimal,
// a comma, and a line feed after every tenth.
class MelodyTableText final : public MelodyTableListener {
public:
    explicit MelodyTableText(std::ostream& out) : out_(out) {}

    void onEntry(MelodyEntry entry) override
    {
        out_ << (entry.capitalPrefix ? "0X" : "0x") << HexText(entry.value) << ',';
        if (++entryCount_ % kEntriesPerLine == 0)
            out_ << '\n';
    }

private:
    std::ostream& out_;
    long long entryCount_ = 0;
};

}  // namespace

int NoteIndex(std::uint8_t key)
{
    int octave = key < 60 ? 60 + key % 12 : key;
    if (octave > 89)
        octave = 77 + (octave - 89) % 12;
    return (octave + 5) & 0x1F;
}

std::uint8_t TransposedKey(std::uint8_t key, int semitones)
{
    constexpr int kOctave = 12;
    constexpr int kHighestKey = 255;
    int moved = key + semitones;
    if (moved < 0)
        moved += kOctave * ((-moved + kOctave - 1) / kOctave);
    if (moved > kHighestKey)
        moved -= kOctave * ((moved - kHighestKey + kOctave - 1) / kOctave);
    return static_cast<std::uint8_t>(moved);
}

void BuildMelodyTable(const MidiImage& image, int track, MelodyTableListener& listener, MelodyRules rules)
{
    const MidiWalker walker(image, track);
    MelodyTableRules tableRules(listener, walker.timeUnit(), rules);
    walker.walk(tableRules);
    tableRules.finish();
}

void WriteMelodyTable(const MidiImage& image, std::ostream& out, int track, MelodyRules rules)
{
    out << "/*  */ \n";
    MelodyTableText text(out);
    BuildMelodyTable(image, track, text, rules);
    out << "\n0xff,0x01, \n";
}

}  // namespace melotab
