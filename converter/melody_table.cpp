#include "melody_table.h"

#include <array>

#include "hex_text.h"
#include "midi_walker.h"

namespace {

constexpr std::uint32_t kPieceValue = 0xE0;  // duration code 7, the unit of long notes
constexpr int kEntriesPerLine = 10;

// The single voice of the melody: every note-on ends what still sounds, and
// silence becomes a rest only after notes ended by their note-offs.
class MelodyTableWriter final : public MidiNoteHandler {
public:
    MelodyTableWriter(std::ostream& out, int timeUnit) : out_(out), timeUnit_(timeUnit) { noteStart_.fill(kSilent); }

    void onNoteOn(std::int32_t tick, std::uint8_t key) override
    {
        bool closedANote = false;
        for (std::size_t sounding = 0; sounding < noteStart_.size(); ++sounding) {
            if (noteStart_[sounding] == kSilent)
                continue;
            // Rule A: a note cut short by the next note-on.
            writeLength(unitsSince(noteStart_[sounding], tick), NoteIndex(static_cast<std::uint8_t>(sounding)),
                        Split::OnePieceFewer, Prefix::Capital);
            noteStart_[sounding] = kSilent;
            closedANote = true;
        }
        noteStart_[key] = tick;
        if (!closedANote)  // Rule B: the silence since the last release.
            writeLength(unitsSince(lastRelease_, tick), kRestIndex, Split::OnePieceFewer, Prefix::Lower);
    }

    void onNoteOff(std::int32_t tick, std::uint8_t key) override
    {
        if (noteStart_[key] == kSilent)
            return;
        lastRelease_ = tick;
        const int length = unitsSince(noteStart_[key], tick);
        noteStart_[key] = kSilent;
        // Rule C: a note ended by its own note-off.
        writeLength(length, NoteIndex(key), Split::WholePieces, Prefix::Lower);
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
        out_ << (prefix == Prefix::Capital ? "0X" : "0x") << HexText(value) << ',';
        if (++entryCount_ % kEntriesPerLine == 0)
            out_ << '\n';
    }

    std::ostream& out_;
    const int timeUnit_;
    std::array<std::int32_t, 256> noteStart_{};
    std::int32_t lastRelease_ = 0;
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

void WriteMelodyTable(const MidiImage& image, std::ostream& out, int track)
{
    const MidiWalker walker(image, track);
    out << "/*  */ \n";
    MelodyTableWriter writer(out, walker.timeUnit());
    walker.walk(writer);
    out << "\n0xff,0x01, \n";
}
