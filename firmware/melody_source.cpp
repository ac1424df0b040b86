#include "firmware/melody_source.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>

#include "tools/midi_builder/midi_builder.h"

namespace {

constexpr std::uint32_t microsecondsPerQuarter = 500000;  // 120 a minute
constexpr std::uint16_t ticksPerQuarter = 4 * melodyTicksPerSixteenth;

std::optional<int> ParseNumber(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "C4" is 60, "F#5" 78, "Bb3" 58.
std::optional<int> ParseNoteName(std::string_view name)
{
    static constexpr int semitoneOfLetter[] = {9, 11, 0, 2, 4, 5, 7};  // A to G
    if (name.empty() || name[0] < 'A' || name[0] > 'G')
        return std::nullopt;
    int key = semitoneOfLetter[name[0] - 'A'];
    name.remove_prefix(1);
    if (!name.empty() && (name[0] == '#' || name[0] == 'b')) {
        key += name[0] == '#' ? 1 : -1;
        name.remove_prefix(1);
    }
    const std::optional<int> octave = ParseNumber(name);
    if (!octave)
        return std::nullopt;
    key += 12 * (*octave + 1);
    if (key < 0 || key > 127)
        return std::nullopt;
    return key;
}

std::optional<MelodyStep> ParseWord(std::string_view word)
{
    const std::size_t slash = word.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    MelodyStep step;
    const std::optional<int> length = ParseNumber(word.substr(slash + 1));
    if (!length || *length <= 0)
        return std::nullopt;
    step.sixteenths = *length;
    std::string_view names = word.substr(0, slash);
    if (names == "r")
        return step;
    while (true) {
        const std::size_t plus = names.find('+');
        const std::optional<int> key = ParseNoteName(names.substr(0, plus));
        if (!key)
            return std::nullopt;
        step.keys.push_back(*key);
        if (plus == std::string_view::npos)
            return step;
        names.remove_prefix(plus + 1);
    }
}

}  // namespace

std::variant<Melody, std::string> ParseMelody(std::string_view text)
{
    Melody melody;
    std::istringstream lines{std::string(text)};
    std::string line;
    for (int lineNumber = 1; std::getline(lines, line); ++lineNumber) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word;
        while (words >> word) {
            const std::optional<MelodyStep> step = ParseWord(word);
            if (!step)
                return "line " + std::to_string(lineNumber) + ": \"" + word +
                       "\" is not NOTE/LENGTH (for example C5/4, r/2 or C5+E5/4)";
            melody.push_back(*step);
        }
    }
    return melody;
}

std::variant<Melody, std::string> ReadMelodyFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return file.string() + ": cannot be read";
    std::ostringstream text;
    text << in.rdbuf();
    auto result = ParseMelody(text.str());
    if (auto* error = std::get_if<std::string>(&result))
        *error = file.string() + ", " + *error;
    return result;
}

std::vector<std::uint8_t> MelodyMidiBytes(const Melody& melody)
{
    midi_builder::MidiTrackBuilder track;
    track.meta(
        0, 0x51,
        {static_cast<std::uint8_t>(microsecondsPerQuarter >> 16),
         static_cast<std::uint8_t>(microsecondsPerQuarter >> 8), static_cast<std::uint8_t>(microsecondsPerQuarter)});
    std::uint32_t tick = 0;
    for (const MelodyStep& step : melody) {
        const std::uint32_t end = tick + static_cast<std::uint32_t>(step.sixteenths * melodyTicksPerSixteenth);
        for (int key : step.keys)
            track.noteOn(tick, static_cast<std::uint8_t>(key));
        for (int key : step.keys)
            track.noteOff(end, static_cast<std::uint8_t>(key));
        tick = end;
    }
    track.endOfTrack(tick);
    return midi_builder::MidiFileBytes(ticksPerQuarter, {track});
}
