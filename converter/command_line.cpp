// The command line read with CLI11, which prints nothing here: its errors
// become melotab's own one-sentence messages, and main() prints the usage
// text for --help.
#include "converter/command_line.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <charconv>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace melotab {

namespace {

int ParseTrackNumber(std::string_view text)
{
    int track = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), track);
    if (error != std::errc{} || end != text.data() + text.size() || track < 1)
        throw UsageError{"--track needs a track number from 1, not \"" + std::string(text) + "\"."};
    return track;
}

// "12", "+12" or "-12", from -48 to 48.
int ParseTranspose(std::string_view text)
{
    // from_chars reads a "-" but no "+": one "+" before the digits is taken off.
    const bool plus = text.starts_with('+');
    const std::string_view number = plus ? text.substr(1) : text;
    const bool digitFirst = !number.empty() && std::isdigit(static_cast<unsigned char>(number.front()));
    int semitones = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), semitones);
    if ((plus && !digitFirst) || error != std::errc{} || end != number.data() + number.size() ||
        semitones < -kTransposeLimit || semitones > kTransposeLimit)
        throw UsageError{"--transpose needs a number of semitones from -48 to 48, not \"" + std::string(text) + "\"."};
    return semitones;
}

ChordRule ParseChordRule(std::string_view text)
{
    if (text == "last")
        return ChordRule::Last;
    if (text == "highest")
        return ChordRule::Highest;
    if (text == "lowest")
        return ChordRule::Lowest;
    throw UsageError{"--chords needs highest, lowest or last, not \"" + std::string(text) + "\"."};
}

// The value given last, if the option was given at all.
std::optional<std::string> LastValue(const CLI::Option* option)
{
    if (option->results().empty())
        return std::nullopt;
    return option->results().back();
}

// CLI11 takes "--notes=true" as --notes, but keeps any other value joined to
// a flag ("--notes=x") as the flag's result.
bool FlagGiven(const CLI::Option* flag)
{
    for (const std::string& result : flag->results())
        if (result != "true")
            throw UsageError{"Unknown option \"" + flag->get_name() + "=" + result + "\"."};
    return flag->count() > 0;
}

// With every value option taking its last value, the one mismatch CLI11
// raises is running out of arguments for a value, which happens only when
// that option is the last argument; it is named as typed, without an empty
// "=" ("--out-dir=" at the end).
UsageError MissingValue(std::string_view lastArgument)
{
    return UsageError{std::string(lastArgument.substr(0, lastArgument.find('='))) + " needs a value."};
}

// `transposeGiven` and `chordsGiven`: the options were given, whatever their values.
void CheckCombinations(const Options& options, bool transposeGiven, bool chordsGiven)
{
    const bool describes = options.info || options.previewFile;
    if (!options.midiFile && (options.tableOnly || options.walk.track != 0 || describes))
        throw UsageError{"--table-only, --track, --info and --preview need a MIDI file."};
    const bool shapesTable = options.fit || transposeGiven || chordsGiven;
    if (!options.midiFile && shapesTable)
        throw UsageError{"--transpose, --fit and --chords need a MIDI file."};
    if (options.fit && transposeGiven)
        throw UsageError{"--fit chooses the transposition itself: give --fit or --transpose, not both."};
    if (options.tableOnly && describes)
        throw UsageError{"--table-only writes a table, which --info and --preview do not."};
    if (!options.midiFile && !options.notes)
        throw UsageError{"Give a MIDI file, --notes, or both."};
}

// "--out-dir=" gives the option no value, where CLI11 would take the next
// argument for it instead. Nothing after "--" is an option.
void RefuseEmptyJoinedValues(int argc, const char* const* argv, std::initializer_list<const CLI::Option*> values)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            return;
        for (const CLI::Option* option : values)
            for (const std::string& name : option->get_lnames())
                if (arg == "--" + name + "=")
                    throw MissingValue(arg);
    }
}

}  // namespace

Options ParseOptions(int argc, const char* const* argv)
{
    CLI::App app;
    app.set_help_flag();
    auto value = [&app](const std::string& names) {
        return app.add_option(names)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    };
    CLI::Option* outDir = value("-o,--out-dir");
    CLI::Option* track = value("--track");
    CLI::Option* preview = value("--preview");
    CLI::Option* transpose = value("--transpose");
    CLI::Option* chords = value("--chords");
    RefuseEmptyJoinedValues(argc, argv, {outDir, track, preview, transpose, chords});
    CLI::Option* tableOnly = app.add_flag("--table-only");
    CLI::Option* notes = app.add_flag("--notes");
    CLI::Option* info = app.add_flag("--info");
    CLI::Option* fit = app.add_flag("--fit");
    CLI::Option* help = app.add_flag("-h,--help");
    CLI::Option* version = app.add_flag("--version");
    // The one MIDI file, then any further ones, which are refused by name.
    CLI::Option* midiFile = app.add_option("file");
    std::vector<std::string> moreFiles;
    app.add_option("more", moreFiles);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ExtrasError&) {
        throw UsageError{"Unknown option \"" + app.remaining().front() + "\"."};
    } catch (const CLI::ArgumentMismatch&) {
        throw MissingValue(argv[argc - 1]);
    } catch (const CLI::ParseError& error) {
        throw UsageError{error.what()};
    }

    Options options;
    options.midiFile = LastValue(midiFile);
    options.outDir = LastValue(outDir);
    options.previewFile = LastValue(preview);
    options.tableOnly = FlagGiven(tableOnly);
    options.notes = FlagGiven(notes);
    options.info = FlagGiven(info);
    options.fit = FlagGiven(fit);
    options.help = FlagGiven(help);
    options.version = FlagGiven(version);
    for (const std::string& number : track->results())
        options.walk.track = ParseTrackNumber(number);
    for (const std::string& semitones : transpose->results())
        options.walk.rules.transpose = ParseTranspose(semitones);
    for (const std::string& rule : chords->results())
        options.walk.rules.chords = ParseChordRule(rule);
    if (!moreFiles.empty())
        throw UsageError{"Only one MIDI file can be given, not \"" + *options.midiFile + "\" and \"" +
                         moreFiles.front() + "\"."};
    if (!options.help && !options.version)
        CheckCombinations(options, transpose->count() > 0, chords->count() > 0);
    return options;
}

}  // namespace melotab
