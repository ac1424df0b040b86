// The grammar read, with the defaults d=4, o=6, b=63 of the format:
//
//   line     := name ":" [control ("," control)*] ":" note ("," note)*
//   control  := ("d" | "o" | "b") "=" number
//   note     := [duration] letter ["#"] ["."] [octave] ["."]
//   duration := 1 | 2 | 4 | 8 | 16 | 32        octave := 4 | 5 | 6 | 7
//   letter   := c | d | e | f | g | a | b | h (b) | p (a rest)
//
// Letters in either case; blanks between the pieces; the dot before or after
// the octave, as ring-tone collections write it both ways.
#include "converter/ring_tone.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "tools/midi_builder/midi_builder.h"

namespace melotab {

namespace {

constexpr std::uint32_t kWholeNoteTicks = 4 * kRingToneDivision;
constexpr std::uint32_t kMicrosecondsPerMinute = 60'000'000;
constexpr std::size_t kMaxDigits = 3;  // no value of the format is longer
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

struct Defaults {
    int duration = 4;
    int octave = 6;
    int beatsPerMinute = 63;
};

// Where the line stops making sense, and what it should have held there.
struct SyntaxError {
    std::size_t at = 0;  // byte offset in the line
    std::string expected;
};

bool IsDuration(int value)
{
    return value == 1 || value == 2 || value == 4 || value == 8 || value == 16 || value == 32;
}

bool IsOctave(int value)
{
    return value >= 4 && value <= 7;
}

// Semitones above C of a note letter, -1 for none.
int PitchOf(char letter)
{
    constexpr std::string_view kLetters = "cdefgabh";
    constexpr int kPitches[] = {0, 2, 4, 5, 7, 9, 11, 11};
    const std::size_t found = kLetters.find(static_cast<char>(std::tolower(static_cast<unsigned char>(letter))));
    return found == std::string_view::npos ? -1 : kPitches[found];
}

// Columns count characters, not bytes, so that a name in UTF-8 is counted
// as an editor counts it.
std::size_t ColumnOf(std::string_view line, std::size_t at)
{
    const auto before = line.substr(0, at);
    return 1 + static_cast<std::size_t>(
                   std::count_if(before.begin(), before.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

class RingToneParser {
public:
    explicit RingToneParser(std::string_view line) : line_(line) {}

    midi_builder::MidiTrackBuilder parse()
    {
        const std::size_t colon = line_.find(':');
        if (colon == std::string_view::npos)
            fail(line_.size(), "\":\" after the tune's name");
        name_ = line_.substr(0, colon);
        at_ = colon + 1;
        readDefaults();
        midi_builder::MidiTrackBuilder track;
        if (!name_.empty())
            track.meta(0, 0x03, std::vector<std::uint8_t>(name_.begin(), name_.end()));
        const std::uint32_t tempo = kMicrosecondsPerMinute / static_cast<std::uint32_t>(defaults_.beatsPerMinute);
        track.meta(0, 0x51,
                   {static_cast<std::uint8_t>(tempo >> 16), static_cast<std::uint8_t>(tempo >> 8),
                    static_cast<std::uint8_t>(tempo)});
        std::uint32_t tick = 0;
        do {
            tick = readNote(track, tick);
        } while (separator());
        track.endOfTrack(tick);
        return track;
    }

private:
    [[noreturn]] void fail(std::size_t at, std::string expected) const { throw SyntaxError{at, std::move(expected)}; }

    bool atEnd() const { return at_ >= line_.size(); }
    char next() const { return atEnd() ? '\0' : line_[at_]; }

    bool take(char wanted)
    {
        if (atEnd() || std::tolower(static_cast<unsigned char>(line_[at_])) != wanted)
            return false;
        ++at_;
        return true;
    }

    void skipBlanks()
    {
        while (!atEnd() && (line_[at_] == ' ' || line_[at_] == '\t'))
            ++at_;
    }

    // A number of at most kMaxDigits digits, or -1 when none starts here.
    int number(const char* expected)
    {
        const std::size_t start = at_;
        while (!atEnd() && std::isdigit(static_cast<unsigned char>(line_[at_])))
            ++at_;
        if (at_ - start > kMaxDigits)
            fail(start, expected);
        int value = -1;
        for (std::size_t i = start; i < at_; ++i)
            value = (value < 0 ? 0 : value * 10) + (line_[i] - '0');
        return value;
    }

    // A number that must be there and pass `valid`.
    int value(const char* expected, bool (*valid)(int))
    {
        const std::size_t start = at_;
        const int read = number(expected);
        if (read < 0 || !valid(read))
            fail(start, expected);
        return read;
    }

    void readDefaults()
    {
        skipBlanks();
        if (take(':'))
            return;
        do {
            skipBlanks();
            const std::size_t start = at_;
            const char control = static_cast<char>(std::tolower(static_cast<unsigned char>(next())));
            if (control != 'd' && control != 'o' && control != 'b')
                fail(start, "d=, o= or b=");
            ++at_;
            skipBlanks();
            if (!take('='))
                fail(at_, "\"=\" after \"" + std::string(1, control) + "\"");
            skipBlanks();
            if (control == 'd')
                defaults_.duration = value("a duration of 1, 2, 4, 8, 16 or 32", IsDuration);
            else if (control == 'o')
                defaults_.octave = value("an octave from 4 to 7", IsOctave);
            else
                defaults_.beatsPerMinute =
                    value("a tempo from 25 to 900 beats a minute", [](int bpm) { return bpm >= 25 && bpm <= 900; });
            skipBlanks();
        } while (take(','));
        if (!take(':'))
            fail(at_, "\",\" or \":\" after the defaults");
    }

    // One note or rest from `tick`; gives the tick behind it.
    std::uint32_t readNote(midi_builder::MidiTrackBuilder& track, std::uint32_t tick)
    {
        skipBlanks();
        const char* const kDuration = "a duration of 1, 2, 4, 8, 16 or 32";
        const std::size_t durationAt = at_;
        int duration = number(kDuration);
        if (duration < 0)
            duration = defaults_.duration;
        else if (!IsDuration(duration))
            fail(durationAt, kDuration);

        const bool rest = take('p');
        const int pitch = rest ? 0 : PitchOf(next());
        if (pitch < 0)
            fail(at_, "a note (c, d, e, f, g, a, b or h) or a rest (p)");
        if (!rest)
            ++at_;
        const bool sharp = !rest && take('#');
        bool dotted = take('.');
        int octave = defaults_.octave;
        if (std::isdigit(static_cast<unsigned char>(next())))
            octave = value("an octave from 4 to 7", IsOctave);
        if (!dotted)
            dotted = take('.');

        std::uint32_t ticks = kWholeNoteTicks / static_cast<std::uint32_t>(duration);
        if (dotted)
            ticks += ticks / 2;
        if (!rest) {
            const auto key = static_cast<std::uint8_t>(12 * (octave + 1) + pitch + (sharp ? 1 : 0));
            track.note(tick, tick + ticks, key);
        }
        return tick + ticks;
    }

    // The comma before the next note; false at the end of the line.
    bool separator()
    {
        skipBlanks();
        if (atEnd())
            return false;
        if (!take(','))
            fail(at_, "\",\" or the end of the line");
        return true;
    }

    std::string_view line_;
    std::size_t at_ = 0;
    std::string_view name_;
    Defaults defaults_;
};

// What stood where something else was expected, for the message:
// ", not "x"" or ", found the end of the line".
std::string FoundText(std::string_view line, std::size_t at)
{
    if (at >= line.size())
        return ", found the end of the line";
    std::size_t end = at + 1;
    while (end < line.size() && (line[end] & 0xC0) == 0x80)
        ++end;
    return ", not \"" + std::string(line.substr(at, end - at)) + "\"";
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::optional<std::string> ReadRingTone(std::string_view text, MidiImage& image)
{
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(sizeof kByteOrderMark - 1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    if (text.find_first_of("\r\n") != std::string_view::npos)
        return "it holds more than one line, and ring-tone text is one line";
    try {
        const midi_builder::MidiTrackBuilder track = RingToneParser(text).parse();
        image.bytes = midi_builder::MidiFileBytes(kRingToneDivision, {track});
    } catch (const SyntaxError& error) {
        return "at column " + std::to_string(ColumnOf(text, error.at)) + ", expected " + error.expected +
               FoundText(text, error.at);
    }
    return std::nullopt;
}

}  // namespace melotab
