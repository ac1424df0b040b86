// The doorbell firmware heard through vardek: each image is rendered
// headless to a WAV file with the tones heard (--tones), and the tones are
// compared with the melody the MIDI file was made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <unistd.h>

#include "firmware/melody_source.h"
#include "host/sound/tone_detector.h"
#include "tests/firmware/wav_samples.h"
#include "tests/support/child_process.h"

namespace vardek {

namespace fs = std::filesystem;

namespace {

constexpr double stepsPerSecond = 970200.0;
constexpr double sampleRate = 44100.0;
constexpr double secondsPerUnit = 0.125;  // one sixteenth
// Tones start and end within a millisecond of the firmware's note changes;
// the file rounds to one.
constexpr double timeTolerance = 0.002;
constexpr double pitchTolerance = 0.001;  // of the frequency

struct Press {
    double start, end;  // seconds
};

// A scratch directory that goes away with the test.
class ScratchDir {
public:
    ScratchDir()
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "firmware_test_" + std::string(test->name()) + "_" + std::to_string(::getpid());
        std::replace(name.begin(), name.end(), '/', '_');
        path_ = fs::temp_directory_path() / name;
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// One line of a --tones file.
struct HeardTone {
    double start = 0, duration = 0, frequency = 0;
    std::string note;
    double end() const { return start + duration; }
};

std::vector<HeardTone> ReadTonesFile(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<HeardTone> tones;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        HeardTone tone;
        std::string rest;
        EXPECT_TRUE(fields >> tone.start >> tone.duration >> tone.frequency >> tone.note) << line;
        EXPECT_FALSE(fields >> rest) << line;
        tones.push_back(tone);
    }
    return tones;
}

// A note table entry split in two starts the pitch afresh, which the file
// shows as two tones of one note with no gap: heard as one.
std::vector<HeardTone> JoinedRepeats(const std::vector<HeardTone>& tones)
{
    std::vector<HeardTone> joined;
    for (const HeardTone& tone : tones) {
        if (!joined.empty() && joined.back().note == tone.note && tone.start - joined.back().end() < 0.0015) {
            joined.back().duration = tone.end() - joined.back().start;
            continue;
        }
        joined.push_back(tone);
    }
    return joined;
}

// The tones in `samples`, found by the detector vardek's --tones uses, in
// the form of a --tones file's lines.
std::vector<HeardTone> DetectedTones(const std::vector<std::uint8_t>& samples)
{
    std::vector<HeardTone> tones;
    ToneDetector detector([&](const DetectedTone& tone) {
        tones.push_back({tone.start, tone.duration, tone.frequency, NearestNoteTo(tone.frequency).name});
    });
    detector.Feed(samples);
    detector.Finish();
    return tones;
}

struct Rendered {
    std::vector<std::uint8_t> samples;
    std::vector<HeardTone> tones;
};

// Renders `image` (or, when empty, whatever vardek starts without one) and
// returns the samples and the tones heard. HOME points at `home` so that the
// fixed image path is under the test's control.
Rendered Render(const fs::path& home, const fs::path& image, double seconds, const std::vector<Press>& presses,
                const std::vector<std::string>& machineOptions = {})
{
    const fs::path wav = home / "out.wav";
    const fs::path tones = home / "tones.txt";
    std::ostringstream secondsText;
    secondsText << seconds;
    test_support::Command command(
        {VARDEK_PROGRAM, "--render", wav.string(), "--seconds", secondsText.str(), "--tones", tones.string()});
    for (const Press& press : presses) {
        std::ostringstream span;
        span << press.start << ':' << press.end;
        command.args.insert(command.args.end(), {"--press", span.str()});
    }
    command.args.insert(command.args.end(), machineOptions.begin(), machineOptions.end());
    if (!image.empty())
        command.args.push_back(image.string());
    command.setEnvironment = {"HOME=" + home.string()};
    command.joinOutput = true;
    const test_support::Outcome outcome = test_support::Run(command);
    EXPECT_EQ(outcome.exitStatus, 0) << testing::PrintToString(command.args) << ": " << outcome.out;
    Rendered rendered{ReadWavSamples(wav), ReadTonesFile(tones)};
    EXPECT_EQ(rendered.samples.size(), static_cast<std::size_t>(seconds * 50 + 0.5) * 882)
        << testing::PrintToString(command.args);
    return rendered;
}

// The entries of tab_note.txt, entry 1 first.
std::vector<int> ReadNoteTable(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<int> entries;
    std::string word;
    while (std::getline(in, word, ','))
        if (word.find("0x") != std::string::npos)
            entries.push_back(std::stoi(word, nullptr, 16));
    return entries;
}

// What the doorbell should play: a note (its MIDI key) or a rest (key 0),
// for a number of units.
struct Played {
    int key;
    int units;
};

// The demo melody as it should sound: every step as written (its notes are
// all shorter than 8 units, so the table keeps their lengths), a chord by
// its later note, repeated steps of one pitch heard as one.
std::vector<Played> PlayedFromMelody(const Melody& melody)
{
    std::vector<Played> played;
    for (const MelodyStep& step : melody) {
        const int key = step.keys.empty() ? 0 : step.keys.back();
        if (!played.empty() && played.back().key == key)
            played.back().units += step.sixteenths;
        else
            played.push_back({key, step.sixteenths});
    }
    return played;
}

double ExpectedFrequency(int key, const std::vector<int>& noteTable)
{
    // Keys 60 to 89 have note index key - 59, which selects table entry key - 59.
    const int entry = noteTable.at(static_cast<std::size_t>(key - 60));
    return stepsPerSecond / (20.0 * entry);
}

// The MIDI key of a note name as the melody texts write it ("C#5").
int KeyOfNoteName(const std::string& name)
{
    const auto melody = ParseMelody(name + "/1");
    if (!std::holds_alternative<Melody>(melody) || std::get<Melody>(melody).size() != 1)
        return -1;
    return std::get<Melody>(melody).front().keys.at(0);
}

// The equal-tempered key nearest a frequency, A4 = 440 Hz = key 69.
int NearestKey(double frequency)
{
    return static_cast<int>(std::lround(69 + 12 * std::log2(frequency / 440)));
}

// Checks the tones heard from `from` on against `expected`, the first note
// starting at `start` seconds (after any leading rest of `expected`).
// Returns the index of the first tone after them.
std::size_t ExpectPlayed(const std::vector<HeardTone>& tones, std::size_t from, double start,
                         const std::vector<Played>& expected, const std::vector<int>& noteTable)
{
    double at = start;  // where the next entry begins
    std::size_t next = from;
    for (const Played& entry : expected) {
        const double length = entry.units * secondsPerUnit;
        if (entry.key == 0) {
            at += length;
            continue;
        }
        SCOPED_TRACE("tone " + std::to_string(next) + ", key " + std::to_string(entry.key));
        if (next >= tones.size()) {
            ADD_FAILURE() << "missing";
            return next;
        }
        const HeardTone& tone = tones[next++];
        const double frequency = ExpectedFrequency(entry.key, noteTable);
        EXPECT_NEAR(tone.frequency, frequency, pitchTolerance * frequency);
        EXPECT_EQ(KeyOfNoteName(tone.note), NearestKey(frequency)) << tone.note;
        EXPECT_NEAR(tone.start, at, timeTolerance);
        EXPECT_NEAR(tone.duration, length, timeTolerance);
        at += length;
    }
    return next;
}

const std::vector<int>& NoteTable()
{
    static const std::vector<int> table = ReadNoteTable(DEMO_NOTE_TABLE);
    return table;
}

// The fixture table_rules.melody as the table rules make it sound.
const std::vector<Played> tableRulesPlayed = {
    {72, 2},   // C5, ended by its note-off
    {0, 3},    // the rest before E5
    {76, 18},  // E5 of 20 units: two code-7 pieces and 4 units
    {0, 8},    // a rest of 17 units: one code-7 piece and 1 unit
    {79, 4},   // the chord E5+G5: the later note-on closes E5 at length 0
    {74, 1},   // D5
    {60, 1},   // C4, note index 1, the longest half period
    {89, 2},   // F6, note index 30, the shortest
};

}  // namespace

namespace {

// Renders a demo doorbell through one press and checks the tones heard
// against the demo melody.
void ExpectDemoMelody(const fs::path& image, const std::vector<std::string>& machineOptions)
{
    const auto melody = ReadMelodyFile(DEMO_MELODY);
    ASSERT_TRUE(std::holds_alternative<Melody>(melody)) << std::get<std::string>(melody);
    const std::vector<Played> expected = PlayedFromMelody(std::get<Melody>(melody));
    int units = 0;
    for (const Played& entry : expected)
        units += entry.units;

    ScratchDir home;
    const double seconds = 1.5 + units * 0.125;
    const auto tones = Render(home.path(), image, seconds, {{0.5, 0.7}}, machineOptions).tones;

    const std::size_t heard = ExpectPlayed(tones, 0, 0.5, expected, NoteTable());
    EXPECT_EQ(heard, tones.size()) << "tones beyond the melody";
}

}  // namespace

TEST(DoorbellFirmware, DemoMelodyComesOutAsItsNotes)
{
    ExpectDemoMelody(DEMO_IMAGE, {});
}

// The second demo, built from the same melody for the AT89C2051 at 12 MHz,
// plays the same tune at the same pitch on the part's model.
TEST(DoorbellFirmware, PartDemoPlaysTheMelodyAtItsPitchOnTheAt89c2051)
{
    ExpectDemoMelody(DEMO_PART_IMAGE, {"--model", "at89c2051"});
}

// The doorbells that idle between the timers' interrupts play it alike: the
// test doorbell woken by INT0, and the demo that sleeps in power-down.
TEST(DoorbellFirmware, IdlingDoorbellPlaysTheMelodyAtItsPitch)
{
    ExpectDemoMelody(IDLE_DOORBELL_IMAGE, {"--model", "at89c2051", "--button", "p3.2"});
}

// On the designed machine, which takes no interrupts, it stays silent.
TEST(DoorbellFirmware, PartDemoNeedsThePart)
{
    ScratchDir home;
    const Rendered rendered = Render(home.path(), DEMO_PART_IMAGE, 3.0, {{0.5, 0.7}});
    ASSERT_FALSE(rendered.samples.empty());
    EXPECT_TRUE(rendered.tones.empty()) << "no tone without interrupts";
}

TEST(DoorbellFirmware, TableRulesComeOutThroughTheFirmware)
{
    ScratchDir home;
    const auto tones = JoinedRepeats(Render(home.path(), TABLE_RULES_IMAGE, 6.0, {{0.5, 0.7}}).tones);

    const std::size_t heard = ExpectPlayed(tones, 0, 0.5, tableRulesPlayed, NoteTable());
    EXPECT_EQ(heard, tones.size()) << "tones beyond the melody";
}

// The table_rules melody lasts 39 units, 4.875 s.
struct PressCase {
    const char* name;
    std::vector<Press> presses;
    std::vector<double> playsAt;  // seconds at which the melody starts
};

void PrintTo(const PressCase& c, std::ostream* os)
{
    *os << c.name << ", pressed (s):";
    for (const Press& press : c.presses)
        *os << " " << press.start << "-" << press.end;
}

class DoorbellPresses : public ::testing::TestWithParam<PressCase> {};

TEST_P(DoorbellPresses, SilentUntilPressedThenPlaysOncePerPress)
{
    const PressCase& c = GetParam();
    ScratchDir home;
    const Rendered rendered = Render(home.path(), TABLE_RULES_IMAGE, 13.5, c.presses);
    const auto& samples = rendered.samples;
    ASSERT_FALSE(samples.empty());

    const auto firstPress = static_cast<std::size_t>(c.presses.front().start * sampleRate);
    for (std::size_t i = 0; i < firstPress; ++i)
        ASSERT_EQ(samples[i], 128) << "the speaker pin is not held high before the first press, sample " << i;

    const auto tones = JoinedRepeats(rendered.tones);
    std::size_t next = 0;
    for (double start : c.playsAt) {
        SCOPED_TRACE("melody starting at " + std::to_string(start) + " s");
        next = ExpectPlayed(tones, next, start, tableRulesPlayed, NoteTable());
    }
    EXPECT_EQ(next, tones.size()) << "tones beyond the expected plays";
}

INSTANTIATE_TEST_SUITE_P(Firmware, DoorbellPresses,
                         ::testing::Values(PressCase{"SecondPressPlaysAgain", {{1.0, 1.2}, {7.0, 7.2}}, {1.0, 7.0}},
                                           PressCase{"PressDuringTheMelodyIsIgnored", {{1.0, 1.2}, {3.0, 3.2}}, {1.0}},
                                           PressCase{
                                               "HeldPastTheEndWaitsForRelease", {{1.0, 7.0}, {8.0, 8.2}}, {1.0, 8.0}}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(DoorbellFirmware, EmptyTuneStaysSilent)
{
    ScratchDir home;
    const Rendered rendered = Render(home.path(), EMPTY_TUNE_IMAGE, 2.0, {{0.5, 0.7}});
    ASSERT_FALSE(rendered.samples.empty());
    EXPECT_EQ(std::count(rendered.samples.begin(), rendered.samples.end(), 128), std::ssize(rendered.samples));
    EXPECT_TRUE(rendered.tones.empty());
}

TEST(DoorbellFirmware, BuiltInImageRunsUnlessTheFixedFileExists)
{
    ScratchDir home;
    const std::vector<Press> press = {{0.5, 0.7}};
    const auto demo = Render(home.path(), DEMO_IMAGE, 3.0, press).samples;
    const auto rules = Render(home.path(), TABLE_RULES_IMAGE, 3.0, press).samples;
    ASSERT_NE(demo, rules);

    EXPECT_EQ(Render(home.path(), {}, 3.0, press).samples, demo) << "without the fixed file: the built-in doorbell";

    const fs::path fixed = home.path() / "i8051" / "C51" / "HEX" / "I892051.TSK";
    fs::create_directories(fixed.parent_path());
    fs::copy_file(TABLE_RULES_IMAGE, fixed);
    EXPECT_EQ(Render(home.path(), {}, 3.0, press).samples, rules) << "the fixed file wins over the built-in image";
}

TEST(DoorbellFirmware, HexAndRawImagesOfTheBuildPlayAlike)
{
    ScratchDir home;
    const std::vector<Press> press = {{0.5, 0.7}};
    EXPECT_EQ(Render(home.path(), DEMO_HEX, 3.0, press).samples, Render(home.path(), DEMO_IMAGE, 3.0, press).samples);
}

// melotab --preview of a tune file against vardek --render of the doorbell
// built from it: the same tones in the same order, pitch within 0.5 % and
// each start within 5 ms, the two aligned at their first tone (the render
// waits for the press).
struct PreviewCase {
    const char* name;
    const char* tune;  // a MIDI file or a ring tone
    const char* image;
    double seconds;  // long enough for the render to play the whole melody
};

class PreviewAgainstFirmware : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewAgainstFirmware, SameTonesInTheSameOrder)
{
    const PreviewCase& c = GetParam();
    ScratchDir home;
    const fs::path preview = home.path() / "preview.wav";
    const test_support::Outcome melotab =
        test_support::Run(test_support::Command({MELOTAB_PROGRAM, "--preview", preview.string(), c.tune}));
    ASSERT_EQ(melotab.exitStatus, 0) << melotab.err;
    const std::vector<HeardTone> previewTones = JoinedRepeats(DetectedTones(ReadWavSamples(preview)));
    const std::vector<HeardTone> firmwareTones =
        JoinedRepeats(Render(home.path(), c.image, c.seconds, {{0.5, 0.7}}).tones);

    ASSERT_FALSE(previewTones.empty());
    ASSERT_EQ(previewTones.size(), firmwareTones.size());
    const double offset = firmwareTones.front().start - previewTones.front().start;
    for (std::size_t i = 0; i < previewTones.size(); ++i) {
        SCOPED_TRACE("tone " + std::to_string(i));
        const HeardTone& heard = firmwareTones[i];
        const HeardTone& previewed = previewTones[i];
        EXPECT_NEAR(previewed.frequency, heard.frequency, 0.005 * heard.frequency);
        EXPECT_NEAR(previewed.start, heard.start - offset, 0.005);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, PreviewAgainstFirmware,
    ::testing::Values(PreviewCase{"DemoMelody", DEMO_MIDI, DEMO_IMAGE, 12.0},
                      // rests, notes of 20 units, a rest of 17, a chord, the lowest and highest index
                      PreviewCase{"TableRules", TABLE_RULES_MIDI, TABLE_RULES_IMAGE, 6.0},
                      // sixteenths, eighths, rests and sharps of a ring tone
                      PreviewCase{"RingTone", RING_TONE, RING_TONE_IMAGE, 8.0}),
    [](const auto& param) { return std::string(param.param.name); });

// --battery on the part: the battery's figures for a doorbell that rests
// in idle and for one that rests in power-down.
struct BatteryFigures {
    double days = 0;
    double restingMicroamps = 0;
    std::string restingState;
    double ringMilliampSeconds = 0;
};

BatteryFigures MeasureBattery(const fs::path& image, const std::vector<std::string>& machineOptions)
{
    ScratchDir home;
    test_support::Command command({VARDEK_PROGRAM, "--render", (home.path() / "out.wav").string(), "--seconds", "14",
                                   "--model", "at89c2051", "--battery", "86400", "--rings-per-day", "0"});
    command.args.insert(command.args.end(), machineOptions.begin(), machineOptions.end());
    command.args.push_back(image.string());
    const test_support::Outcome outcome = test_support::Run(command);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    // 86400 mAh at 0 rings a day: 3,600 days; resting 1 mA in idle, 18.7 mAs a ring
    const std::regex line("86400 mAh at 0 rings a day: ([0-9,]+) days; resting ([0-9.]+) (mA|\u00b5A) in "
                          "([a-z-]+), ([0-9.]+) mAs a ring\n");
    std::smatch figures;
    if (!std::regex_match(outcome.out, figures, line)) {
        ADD_FAILURE() << outcome.out;
        return {};
    }
    std::string days = figures[1];
    days.erase(std::remove(days.begin(), days.end(), ','), days.end());
    return {std::stod(days), std::stod(figures[2]) * (figures[3] == "mA" ? 1000 : 1), figures[4],
            std::stod(figures[5])};
}

// The data sheet's idle current at 12 MHz is 50 times its power-down
// current (1 mA against 20 µA at 3 V): so are the resting currents, and
// with no rings the days. Ringing in idle between the timers' interrupts
// costs a third of ringing in a polling loop.
TEST(DoorbellFirmware, BatteryLastsAsTheDataSheetSaysInIdleAndInPowerDown)
{
    const BatteryFigures idle = MeasureBattery(IDLE_DOORBELL_IMAGE, {"--button", "p3.2"});
    const BatteryFigures powerDown = MeasureBattery(DEMO_POWER_DOWN_IMAGE, {"--button", "rst"});
    const BatteryFigures polling = MeasureBattery(DEMO_PART_IMAGE, {});
    EXPECT_EQ(idle.restingState, "idle");
    EXPECT_EQ(powerDown.restingState, "power-down");
    EXPECT_EQ(polling.restingState, "running");
    EXPECT_DOUBLE_EQ(idle.restingMicroamps, 1000);
    EXPECT_DOUBLE_EQ(idle.restingMicroamps / powerDown.restingMicroamps, 50);
    EXPECT_DOUBLE_EQ(idle.days, 3600) << "86,400 mAh at 1 mA";
    EXPECT_DOUBLE_EQ(powerDown.days / idle.days, 50);
    EXPECT_LT(idle.ringMilliampSeconds, polling.ringMilliampSeconds / 2.5);
    // The battery doorbell's ring idles alike, after 0.2 s held in reset.
    EXPECT_NEAR(powerDown.ringMilliampSeconds, idle.ringMilliampSeconds + 0.2 * 5.5, 0.2);
}

// The battery doorbell on the reset pin: silent from power-on, the melody
// from each release of the button, a press during the melody starting it
// again.
TEST(DoorbellFirmware, PowerDownDoorbellRingsOnEachReleaseOfTheResetButton)
{
    const auto melody = ReadMelodyFile(DEMO_MELODY);
    ASSERT_TRUE(std::holds_alternative<Melody>(melody));
    const std::vector<Played> expected = PlayedFromMelody(std::get<Melody>(melody));
    ScratchDir home;
    const std::vector<std::string> part = {"--model", "at89c2051", "--button", "rst"};
    const auto tones = Render(home.path(), DEMO_POWER_DOWN_IMAGE, 30, {{1, 1.2}, {15, 15.3}}, part).tones;
    std::size_t next = ExpectPlayed(tones, 0, 1.2, expected, NoteTable());
    next = ExpectPlayed(tones, next, 15.3, expected, NoteTable());
    EXPECT_EQ(next, tones.size()) << "tones beyond the two rings";

    const auto again = Render(home.path(), DEMO_POWER_DOWN_IMAGE, 14, {{1, 1.2}, {3, 3.2}}, part).tones;
    const auto restart = std::find_if(again.begin(), again.end(), [](const HeardTone& tone) { return tone.start > 3; });
    ASSERT_NE(restart, again.begin());
    EXPECT_LE(std::prev(restart)->end(), 3 + timeTolerance) << "the press cuts the first ring short";
    next = ExpectPlayed(again, static_cast<std::size_t>(restart - again.begin()), 3.2, expected, NoteTable());
    EXPECT_EQ(next, again.size());
}

// --power adds up the render's states; a ring that has not come to rest
// by the end of the render is refused, and nothing is written.
TEST(DoorbellFirmware, PowerReportAndARingThatDoesNotEnd)
{
    ScratchDir home;
    const fs::path wav = home.path() / "out.wav";
    const std::vector<std::string> render = {VARDEK_PROGRAM, "--render", wav.string(), "--model", "at89c2051",
                                             "--power"};
    test_support::Command power(render);
    power.args.insert(power.args.end(), {"--seconds", "2", "--press", "0.5:0.7", DEMO_PART_IMAGE});
    const test_support::Outcome reported = test_support::Run(power);
    EXPECT_EQ(reported.exitStatus, 0) << reported.err;
    // The last slice ends with the instruction that passes its end.
    EXPECT_TRUE(std::regex_match(reported.out, std::regex("running 2.00000[0-9] s, idle 0.000000 s, power-down 0.000000 s\n"
                                                          "charge 11 mAs over 2.00000[0-9] s, average 5.5 mA\n")))
        << reported.out;
    ASSERT_TRUE(fs::exists(wav));
    fs::remove(wav);

    test_support::Command battery(render);
    battery.args.insert(battery.args.end(),
                        {"--seconds", "6", "--battery", "2500", "--rings-per-day", "10", DEMO_PART_IMAGE});
    const test_support::Outcome refused = test_support::Run(battery);
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "vardek: The firmware was not back at rest within the 6 s rendered (a second with the "
                           "button up, the speaker still and the current steady); render longer with --seconds.\n");
    EXPECT_FALSE(fs::exists(wav));
}

}  // namespace vardek
