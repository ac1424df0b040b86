#include "jobs.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "event_listing.h"
#include "melody_table.h"
#include "midi_walker.h"
#include "note_table.h"

namespace {

const char* const kMelodyTableName = "midi.txt";
const char* const kEventListingName = "midi_full.txt";
const char* const kNotePeriodTableName = "tab_note.txt";

std::string Quoted(const std::filesystem::path& path)
{
    std::string quoted(1, '"');
    quoted.append(path.string()).push_back('"');
    return quoted;
}

std::string ErrnoText(int error)
{
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Writes the whole text at once, so that a file is either rewritten whole
// or, when it cannot be created, left alone.
JobError WriteTextFile(const std::filesystem::path& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return "Cannot create " + Quoted(path) + ": " + ErrnoText(errno) + ".";
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        const int error = errno;
        std::fclose(file);
        return "Cannot write " + Quoted(path) + ": " + ErrnoText(error) + ".";
    }
    if (std::fclose(file) != 0)
        return "Cannot write " + Quoted(path) + ": " + ErrnoText(errno) + ".";
    return std::nullopt;
}

template <typename Writer>
std::string TextOf(Writer write)
{
    std::ostringstream text;
    write(text);
    return std::move(text).str();
}

JobError CheckImage(const MidiImage& image, WalkChoice choice)
{
    if (auto problem = MidiImageProblem(image, choice.track))
        return "Cannot convert the MIDI image: " + *problem + ".";
    return std::nullopt;
}

JobError WriteMelodyTableFile(const MidiImage& image, const std::filesystem::path& outDir, WalkChoice choice)
{
    return WriteTextFile(outDir / kMelodyTableName,
                         TextOf([&](std::ostream& out) { WriteMelodyTable(image, out, choice.track); }));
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
    std::error_code error;
    if (std::filesystem::is_directory(file, error))
        return "Cannot read " + Quoted(file) + ": it is a directory.";
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return "Cannot open " + Quoted(file) + ": " + ErrnoText(errno) + ".";
    MidiImage read;
    read.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return "Cannot read " + Quoted(file) + ": " + ErrnoText(errno) + ".";
    if (auto problem = MidiImageProblem(read, choice.track))
        return "Cannot convert " + Quoted(file) + ": " + *problem + ".";
    image = std::move(read);
    return std::nullopt;
}

JobError RunOpenMidiJob(const MidiImage& image, const std::filesystem::path& outDir, WalkChoice choice)
{
    if (auto error = CheckImage(image, choice))
        return error;
    if (auto error = WriteMelodyTableFile(image, outDir, choice))
        return error;
    return WriteTextFile(outDir / kEventListingName,
                         TextOf([&](std::ostream& out) { WriteEventListing(image, out, choice.track); }));
}

JobError RunExtractJob(const MidiImage& image, const std::filesystem::path& outDir, WalkChoice choice)
{
    if (auto error = CheckImage(image, choice))
        return error;
    return WriteMelodyTableFile(image, outDir, choice);
}

JobError RunGenerateNoteJob(const std::filesystem::path& outDir)
{
    return WriteTextFile(outDir / kNotePeriodTableName, TextOf([](std::ostream& out) { WriteNotePeriodTable(out); }));
}
