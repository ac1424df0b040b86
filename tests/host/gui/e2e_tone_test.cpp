// The whole program under a virtual X server: vardek runs a firmware that
// sounds 441 Hz while the bell button is held, a key is held for 1.5 s, and
// SDL's disk driver records what the sound card was given.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/host/gui/virtual_display.h"
#include "tests/support/child_process.h"

namespace vardek {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::Child;
using test_support::Command;

constexpr double sampleRate = 44100;
constexpr int toneSamplesPerPeriod = 100;  // 2,200 steps at 22 steps a sample
constexpr auto keyHeld = 1500ms;

// Runs a command to its end within five seconds: its standard output when
// it succeeded, nothing when it failed or took too long.
std::optional<std::string> Output(std::vector<std::string> args) {
    Command command(std::move(args));
    command.timeLimit = 5s;
    const test_support::Outcome outcome = test_support::Run(std::move(command));
    if (!outcome.Succeeded()) return std::nullopt;
    return outcome.out;
}

bool Succeeds(std::vector<std::string> args) { return Output(std::move(args)).has_value(); }

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sample indices where the speaker goes from low (110) to high (128).
std::vector<std::size_t> RisingEdges(const std::vector<std::uint8_t>& sound) {
    std::vector<std::size_t> edges;
    for (std::size_t i = 1; i < sound.size(); ++i) {
        if (sound[i - 1] < 128 && sound[i] == 128) edges.push_back(i);
    }
    return edges;
}

std::size_t MedianGap(const std::vector<std::size_t>& edges) {
    std::vector<std::size_t> gaps;
    for (std::size_t i = 1; i < edges.size(); ++i) gaps.push_back(edges[i] - edges[i - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    return gaps[gaps.size() / 2];
}

// Periods of another length than the tone's: each is a seam where the sound
// card was given something other than the firmware's continuous output.
std::size_t OddPeriods(const std::vector<std::size_t>& edges) {
    std::size_t odd = 0;
    for (std::size_t i = 1; i < edges.size(); ++i) odd += edges[i] - edges[i - 1] != toneSamplesPerPeriod;
    return odd;
}

double Seconds(std::size_t samples) { return samples / sampleRate; }

// vardek on a virtual X server of the test's own, its sound recorded to a
// file, its settings and fixed image in a scratch folder.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work);
        ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", display.name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
        setenv("HOME", work.c_str(), 1);  // no stray image at the fixed path
        setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(work); }

    // Starts vardek on `image` and waits until its window has the keyboard.
    void Start(const std::string& image) {
        started = Clock::now();
        vardek.emplace(Command({VARDEK_PROGRAM, image}));
        ASSERT_TRUE(vardek->started()) << vardek->startError();
        std::string window;
        while (window.empty() && Clock::now() - started < 10s) {
            window = Output({"xdotool", "search", "--onlyvisible", "--name", "^Vardek$"}).value_or("");
            window = window.substr(0, window.find('\n'));
            if (window.empty()) std::this_thread::sleep_for(100ms);
        }
        ASSERT_FALSE(window.empty()) << "no window titled Vardek appeared";
        ASSERT_TRUE(Succeeds({"xdotool", "windowfocus", "--sync", window}));
    }

    // File > Exit ends the program normally; the seconds since the start.
    double Exit() {
        EXPECT_TRUE(Succeeds({"xdotool", "key", "alt+f"}));
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(Succeeds({"xdotool", "key", "x"}));
        const std::optional<test_support::Outcome> ended = vardek->WaitFor(5s);
        EXPECT_TRUE(ended && ended->Succeeded()) << (ended ? ended->out + ended->err : "still running");
        vardek->Stop();
        return std::chrono::duration<double>(Clock::now() - started).count();
    }

    // Samples the sound card has been given so far.
    std::size_t RecordedSamples() {
        std::error_code error;
        const auto size = std::filesystem::file_size(recording, error);
        return error ? 0 : static_cast<std::size_t>(size);
    }

    const std::filesystem::path work =
        std::filesystem::path(testing::TempDir()) / ("vardek_e2e_" + std::to_string(getpid()));
    const std::filesystem::path recording = work / "sound.raw";
    VirtualDisplay display;
    std::optional<Child> vardek;
    Clock::time_point started;
};

}  // namespace

TEST_F(EndToEnd, HeldKeySoundsTheToneAtItsPitchForAsLongAsItIsHeld) {
    Start(TONE_IMAGE);
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(Succeeds({"xdotool", "keydown", "a"}));
    std::this_thread::sleep_for(keyHeld);
    ASSERT_TRUE(Succeeds({"xdotool", "keyup", "a"}));
    std::this_thread::sleep_for(1s);
    const double elapsed = Exit();

    const std::vector<std::uint8_t> sound = ReadAll(recording);
    // Unsigned 8-bit mono at 44,100 Hz: about one byte per sample of the
    // run, every one of them a speaker level.
    EXPECT_GT(Seconds(sound.size()), 0.7 * (elapsed - 2.0));
    EXPECT_LT(Seconds(sound.size()), 1.1 * elapsed);
    EXPECT_TRUE(std::all_of(sound.begin(), sound.end(), [](std::uint8_t s) { return s == 128 || s == 110; }));

    const std::vector<std::size_t> edges = RisingEdges(sound);
    ASSERT_GT(edges.size(), 100u) << "no tone recorded";
    EXPECT_GT(Seconds(edges.front()), 0.3) << "the tone began before the key went down";
    EXPECT_GT(Seconds(sound.size() - edges.back()), 0.5) << "the tone went on after the key came up";

    const double toneSeconds = Seconds(edges.back() - edges.front());
    std::printf("recorded %.2f s in %.2f s; tone %.3f s, %zu periods, median %zu samples, %zu of another length\n",
                Seconds(sound.size()), elapsed, toneSeconds, edges.size() - 1, MedianGap(edges), OddPeriods(edges));
    EXPECT_NEAR(toneSeconds, 1.5, 0.3);
    EXPECT_NEAR(MedianGap(edges), toneSamplesPerPeriod, 3);
    EXPECT_NEAR((edges.size() - 1) / toneSeconds, sampleRate / toneSamplesPerPeriod, 0.05 * 441);
}

namespace {

// The follow images' tones, in samples per period: the first image, the
// one written in pieces, the one renamed over it.
constexpr std::size_t firstTone = 100;
constexpr std::size_t piecesTone = 60;
constexpr std::size_t renamedTone = 140;

std::filesystem::path FollowTone(std::size_t period) {
    return std::filesystem::path(FOLLOW_TONE_FOLDER) / ("follow_tone_" + std::to_string(period) + ".bin");
}

// The tone a period between two rising edges belongs to; 0 for none.
std::size_t ToneOf(std::size_t period) {
    for (std::size_t tone : {firstTone, piecesTone, renamedTone}) {
        if (period + 2 >= tone && period <= tone + 2) return tone;
    }
    return 0;
}

// Where each tone was heard first and last, in samples. A tone is heard
// where at least four of its periods follow each other: at the seam where a
// late slice had the sound card repeat its loop, a single period can have
// any length.
struct ToneSpan {
    std::size_t first = SIZE_MAX;
    std::size_t last = 0;
};

std::map<std::size_t, ToneSpan> TonesHeard(const std::vector<std::size_t>& edges) {
    constexpr std::size_t periodsHeard = 4;
    std::map<std::size_t, ToneSpan> tones;
    for (std::size_t start = 1; start < edges.size();) {  // periods start, start + 1, ... end - 1
        const std::size_t tone = ToneOf(edges[start] - edges[start - 1]);
        std::size_t end = start + 1;
        while (end < edges.size() && ToneOf(edges[end] - edges[end - 1]) == tone) ++end;
        if (tone != 0 && end - start >= periodsHeard) {
            tones[tone].first = std::min(tones[tone].first, edges[start - 1]);
            tones[tone].last = edges[end - 1];
        }
        start = end;
    }
    return tones;
}

// A build that writes the image in three pieces, `pause` apart.
void WriteInPieces(const std::filesystem::path& path, const std::vector<std::uint8_t>& image,
                   std::chrono::milliseconds pause) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::size_t third = image.size() / 3;
    for (std::size_t from = 0; from < image.size(); from += third) {
        if (from > 0) std::this_thread::sleep_for(pause);
        const std::size_t count = std::min(third, image.size() - from);
        out.write(reinterpret_cast<const char*>(image.data() + from), static_cast<std::streamsize>(count));
        out.flush();
    }
}

}  // namespace

// The tone images keep their tone behind a jump to 0x0200: the first two
// thirds of one alone are silent, so a half image that ran would be heard
// as a gap in the sound.
TEST_F(EndToEnd, TheWindowFollowsItsImageThroughARewriteInPiecesAndARename) {
    const std::filesystem::path image = work / "fw.bin";
    std::filesystem::copy_file(FollowTone(firstTone), image);
    Start(image.string());
    std::this_thread::sleep_for(1500ms);

    WriteInPieces(image, ReadAll(FollowTone(piecesTone)), 80ms);
    const std::size_t piecesWritten = RecordedSamples();
    std::this_thread::sleep_for(1500ms);

    std::filesystem::copy_file(FollowTone(renamedTone), work / ".fw.bin.new");
    std::filesystem::rename(work / ".fw.bin.new", image);
    const std::size_t renamed = RecordedSamples();
    std::this_thread::sleep_for(1500ms);
    Exit();

    const std::vector<std::uint8_t> sound = ReadAll(recording);
    EXPECT_TRUE(std::all_of(sound.begin(), sound.end(), [](std::uint8_t s) { return s == 128 || s == 110; }));
    const std::vector<std::size_t> edges = RisingEdges(sound);
    ASSERT_GT(edges.size(), 100u) << "no tone recorded";
    std::size_t longestGap = 0;
    for (std::size_t i = 1; i < edges.size(); ++i) longestGap = std::max(longestGap, edges[i] - edges[i - 1]);
    std::map<std::size_t, ToneSpan> tones = TonesHeard(edges);
    ASSERT_EQ(tones.size(), 3u) << "not every image was heard";
    const ToneSpan first = tones[firstTone], pieces = tones[piecesTone], renamedSpan = tones[renamedTone];
    const double piecesAfter = (static_cast<double>(pieces.first) - piecesWritten) / sampleRate;
    const double renamedAfter = (static_cast<double>(renamedSpan.first) - renamed) / sampleRate;
    std::printf("heard %.3f s after the pieces, %.3f s after the rename; longest period %zu samples\n", piecesAfter,
                renamedAfter, longestGap);

    // Each new image sounds within half a second of its write ending. The
    // recording's size at that moment lags what vardek has played by the
    // sound path's lead and the disk driver's file buffer, 0.15 s at most.
    EXPECT_LT(piecesAfter, 0.65);
    EXPECT_LT(renamedAfter, 0.65);
    EXPECT_LT(first.first, pieces.first);
    EXPECT_LT(pieces.first, renamedSpan.first);
    // The old tone stops. Until the new image has filled the 40 ms loop, a
    // late slice has the card repeat a half of the old one.
    EXPECT_LT(Seconds(first.last), Seconds(pieces.first) + 0.5);
    EXPECT_LT(Seconds(pieces.last), Seconds(renamedSpan.first) + 0.5);
    // No half image ran: its silence would be a gap as long as the pauses
    // between the pieces.
    EXPECT_LT(Seconds(longestGap), 0.02);
}

// A tone that plays for ever: the speaker pin toggles every 1,100 steps.
//   0000 B2 92     tone:  cpl  P1.2
//   0002 00               nop
//   0003 7E 08            mov  r6,#8
//   0005 7F 87     outer: mov  r7,#135
//   0007 DF FE            djnz r7,.
//   0009 DE FA            djnz r6,outer
//   000B 80 F3            sjmp tone
const std::vector<std::uint8_t> endlessTone = {0xB2, 0x92, 0x00, 0x7E, 0x08, 0x7F, 0x87,
                                               0xDF, 0xFE, 0xDE, 0xFA, 0x80, 0xF3};

// F6 pauses the firmware: the tone stops, and the held level fades to the
// zero level one step at a time, with no click. F5 runs it on.
TEST_F(EndToEnd, F6PausesTheSoundWithoutAClickAndF5ResumesIt) {
    const std::string image = (work / "endless_tone.bin").string();
    {
        std::ofstream out(image, std::ios::binary);
        out.write(reinterpret_cast<const char*>(endlessTone.data()), static_cast<std::streamsize>(endlessTone.size()));
    }
    ASSERT_NO_FATAL_FAILURE(Start(image));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(Succeeds({"xdotool", "key", "F6"}));
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(Succeeds({"xdotool", "key", "F5"}));
    std::this_thread::sleep_for(1s);
    Exit();

    const std::vector<std::uint8_t> sound = ReadAll(recording);
    EXPECT_TRUE(std::all_of(sound.begin(), sound.end(), [](std::uint8_t s) { return s >= 110 && s <= 128; }));
    const std::vector<std::size_t> edges = RisingEdges(sound);
    ASSERT_GT(edges.size(), 100u) << "no tone recorded";
    // The pause is the one long silence between two rising edges.
    std::size_t pauseFrom = 0, pauseTo = 0;
    for (std::size_t i = 1; i < edges.size(); ++i) {
        if (edges[i] - edges[i - 1] > pauseTo - pauseFrom)
            std::tie(pauseFrom, pauseTo) = std::pair(edges[i - 1], edges[i]);
    }
    std::printf("paused for %.2f s\n", Seconds(pauseTo - pauseFrom));
    EXPECT_NEAR(Seconds(pauseTo - pauseFrom), 1.5, 0.35);
    EXPECT_GT(Seconds(sound.size() - pauseTo), 0.5) << "the tone did not come back";
    // A period after the last edge the pause has begun; a period before the
    // next the tone is back. In between no step larger than one level.
    int largestStep = 0;
    for (std::size_t i = pauseFrom + toneSamplesPerPeriod + 1; i + toneSamplesPerPeriod < pauseTo; ++i)
        largestStep = std::max(largestStep, std::abs(sound[i] - sound[i - 1]));
    EXPECT_LE(largestStep, 1);
    EXPECT_EQ(sound[pauseTo - toneSamplesPerPeriod - 1], 128) << "the held level did not fade to the zero level";
}

}  // namespace vardek
