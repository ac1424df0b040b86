// The whole program under a virtual X server: vardek runs a firmware that
// sounds 441 Hz while the bell button is held, a key is held for 1.5 s, and
// SDL's disk driver records what the sound card was given.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "test_process.h"

namespace {

using namespace test_process;

constexpr double sampleRate = 44100;
constexpr int toneSamplesPerPeriod = 100;  // 2,200 steps at 22 steps a sample
constexpr auto keyHeld = 1500ms;

// Reads what `fd` delivers until it closes or `deadline` passes.
std::optional<std::string> ReadUntilClosed(int fd, Clock::time_point deadline) {
    std::string text;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
        char buffer[256];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// Runs a command to its end within `limit`: its standard output when it
// succeeded, nothing when it failed or took too long.
std::optional<std::string> Output(std::vector<std::string> args, Clock::duration limit = 5s) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    Child command(std::move(args), &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    const auto deadline = Clock::now() + limit;
    std::optional<std::string> text = ReadUntilClosed(pipeFds[0], deadline);
    close(pipeFds[0]);
    if (!text || command.Wait(deadline - Clock::now()) != 0) return std::nullopt;
    return text;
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

}  // namespace

TEST(EndToEnd, HeldKeySoundsTheToneAtItsPitchForAsLongAsItIsHeld) {
    const std::filesystem::path work =
        std::filesystem::path(testing::TempDir()) / ("vardek_e2e_" + std::to_string(getpid()));
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    const std::filesystem::path recording = work / "sound.raw";

    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
    setenv("HOME", work.c_str(), 1);  // no stray image at the fixed path

    const auto started = Clock::now();
    Child vardek({VARDEK_PROGRAM, TONE_IMAGE});
    ASSERT_TRUE(vardek.started());

    std::string window;
    while (window.empty() && Clock::now() - started < 10s) {
        window = Output({"xdotool", "search", "--onlyvisible", "--name", "^Vardek$"}).value_or("");
        window = window.substr(0, window.find('\n'));
        if (window.empty()) std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(window.empty()) << "no window titled Vardek appeared";
    ASSERT_TRUE(Succeeds({"xdotool", "windowfocus", "--sync", window}));

    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(Succeeds({"xdotool", "keydown", "a"}));
    std::this_thread::sleep_for(keyHeld);
    ASSERT_TRUE(Succeeds({"xdotool", "keyup", "a"}));
    std::this_thread::sleep_for(1s);

    // File > Exit ends the program normally.
    ASSERT_TRUE(Succeeds({"xdotool", "key", "alt+f"}));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(Succeeds({"xdotool", "key", "x"}));
    EXPECT_EQ(vardek.Wait(5s), 0);
    vardek.Stop();
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

    const std::vector<std::uint8_t> sound = ReadAll(recording);
    std::filesystem::remove_all(work);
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
