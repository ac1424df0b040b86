#include "converter/jobs.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "converter/event_listing.h"
#include "converter/file_messages.h"
#include "converter/input_file.h"
#include "converter/melody_analysis.h"
#include "converter/melody_preview.h"
#include "converter/melody_table.h"
#include "converter/midi_walker.h"
#include "converter/note_table.h"
#include "converter/output_file.h"
#include "converter/ring_tone.h"

namespace melotab {

namespace {

const char* const kMelodyTableName = "midi.txt";
const char* const kEventListingName = "midi_full.txt";
const char* const kNotePeriodTableName = "tab_note.txt";

// Far above any doorbell tune (a few kilobytes), far below what would strain memory.
constexpr std::size_t kMaxMidiFileBytes = 16 * 1024 * 1024;
// Ring tones are a line of a few hundred characters.
constexpr std::size_t kMaxRingToneBytes = 64 * 1024;

JobError CheckImage(const MidiImage& image, WalkChoice choice)
{
    if (auto problem = MidiImageProblem(image, choice.track))
        return "Cannot convert the MIDI image: " + *problem + ".";
    return std::nullopt;
}

JobError WriteMelodyTableFile(const MidiImage& image, const std::filesystem::path& outDir, WalkChoice choice)
{
    return WriteOutputFile(outDir / kMelodyTableName,
                           [&](std::ostream& out) { WriteMelodyTable(image, out, choice.track, choice.rules); });
}

// Makes `read` the current image unless it cannot be converted as chosen.
JobError TakeImage(const std::filesystem::path& file, MidiImage read, WalkChoice choice, MidiImage& image)
{
    if (auto problem = MidiImageProblem(read, choice.track))
        return CannotMessage("convert", file, *problem);
    image = std::move(read);
    return std::nullopt;
}

bool HasExtension(const std::filesystem::path& file, std::string_view extension)
{
    const std::string actual = file.extension().string();
    return std::equal(actual.begin(), actual.end(), extension.begin(), extension.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

bool StartsAsMidiFile(const std::vector<std::uint8_t>& bytes)
{
    return bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "MThd");
}

}  // namespace

std::filesystem::path DefaultOutputDir()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr)
        return user->pw_dir;
    return std::filesystem::current_path();
}

JobError ReadMidiFile(const std::filesystem::path& file, MidiImage& image, WalkChoice choice)
{
    MidiImage read;
    if (JobError error = ReadInputFile(file, kMaxMidiFileBytes, "a MIDI file", read.bytes))
        return error;
    return TakeImage(file, std::move(read), choice, image);
}

bool IsRingToneName(const std::filesystem::path& file)
{
    return HasExtension(file, ".rtttl") || HasExtension(file, ".txt");
}

JobError ReadTuneFile(const std::filesystem::path& file, MidiImage& image, WalkChoice choice)
{
    if (!IsRingToneName(file))
        return ReadMidiFile(file, image, choice);
    std::vector<std::uint8_t> text;
    if (JobError error = ReadInputFile(file, kMaxRingToneBytes, "a ring tone", text))
        return error;
    if (StartsAsMidiFile(text))
        return ReadMidiFile(file, image, choice);
    MidiImage read;
    if (auto problem = ReadRingTone({reinterpret_cast<const char*>(text.data()), text.size()}, read)) {
        // A ".txt" may as well have been meant as a MIDI file.
        const std::string kind = HasExtension(file, ".txt") ? "it is not a MIDI file, nor a ring tone: " : "";
        return CannotMessage("convert", file, kind + *problem);
    }
    return TakeImage(file, std::move(read), choice, image);
}

JobError RunOpenMidiJob(const MidiImage& image, const std::filesystem::path& outDir, WalkChoice choice)
{
    if (auto error = CheckImage(image, choice))
        return error;
    if (auto error = WriteMelodyTableFile(image, outDir, choice))
        return error;
    return WriteOutputFile(outDir / kEventListingName,
                           [&](std::ostream& out) { WriteEventListing(image, out, choice.track); });
}

JobError RunExtractJob(const MidiImage& image, const std::filesystem::path& outDir, WalkChoice choice)
{
    if (auto error = CheckImage(image, choice))
        return error;
    return WriteMelodyTableFile(image, outDir, choice);
}

JobError RunGenerateNoteJob(const std::filesystem::path& outDir)
{
    return WriteOutputFile(outDir / kNotePeriodTableName, [](std::ostream& out) { WriteNotePeriodTable(out); });
}

JobError RunPreviewJob(const MidiImage& image, const std::filesystem::path& wavFile, WalkChoice choice)
{
    if (auto error = CheckImage(image, choice))
        return error;
    const MelodyAnalysis analysis = AnalyseMelody(image, choice.track, choice.rules);
    if (auto problem = PreviewProblem(analysis))
        return CannotMessage("write", wavFile, *problem);
    return WriteOutputFile(wavFile, [&](std::ostream& out) { WritePreviewWav(analysis, out); });
}

}  // namespace melotab
