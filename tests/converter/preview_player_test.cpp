// The preview player through SDL: its disk driver records what the card
// would have been handed, the dummy one plays in real time, and an unknown
// driver stands for a machine without a sound device.
#include "converter/preview_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace melotab {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<std::uint8_t> PreviewSamples(const std::vector<TableEntry>& entries)
{
    MelodyPreview preview(entries);
    std::vector<std::uint8_t> samples(preview.sampleCount());
    preview.render(samples.data(), samples.size());
    return samples;
}

class PreviewPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        recording = fs::temp_directory_path() / ("melotab_player_" + std::to_string(getpid()) + ".raw");
        fs::remove(recording);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
    }
    void TearDown() override { fs::remove(recording); }

    // Waits, as long as a loaded machine may need, until `done` holds.
    template <typename Condition>
    bool WaitFor(Condition done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        return done();
    }

    std::vector<std::uint8_t> Recorded() const
    {
        std::ifstream in(recording, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path recording;
    PreviewPlayer player;
};

TEST_F(PreviewPlayerTest, HandsTheCardThePreviewThenStopsByItself)
{
    const std::vector<TableEntry> entries = {{1, 13}, {1, 0}, {2, 20}};
    ASSERT_EQ(player.Play(MelodyPreview(entries)), std::nullopt);
    EXPECT_TRUE(player.IsPlaying());
    ASSERT_TRUE(WaitFor([&] { return !player.IsPlaying(); })) << "still playing after a minute";
    player.Stop();

    const std::vector<std::uint8_t> expected = PreviewSamples(entries);
    EXPECT_EQ(player.Position(), expected.size());
    std::vector<std::uint8_t> recorded = Recorded();
    // SDL's disk driver records silence (128) for each period the device
    // ran before it was unpaused, so on a busy machine the preview may start
    // later in the recording: after more leading silence than its own.
    const auto leadingSilence = [](const std::vector<std::uint8_t>& samples) {
        return static_cast<std::size_t>(
            std::find_if(samples.begin(), samples.end(), [](std::uint8_t s) { return s != kPinHighSample; }) -
            samples.begin());
    };
    ASSERT_GE(leadingSilence(recorded), leadingSilence(expected));
    const std::size_t start = leadingSilence(recorded) - leadingSilence(expected);
    ASSERT_LE(start + expected.size(), recorded.size()) << "the preview was not handed to the card whole";
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), recorded.begin() + static_cast<std::ptrdiff_t>(start)))
        << "the card was handed something else than the preview, from sample " << start;
    for (std::size_t i = start + expected.size(); i < recorded.size(); ++i)
        ASSERT_EQ(recorded[i], kPinHighSample) << "after the melody the pin idles high, sample " << i;
}

TEST_F(PreviewPlayerTest, StopEndsThePlayAtOnce)
{
    ASSERT_EQ(player.Play(MelodyPreview({{7, 1}, {7, 5}, {7, 8}, {7, 13}})), std::nullopt);  // 3.5 s
    ASSERT_TRUE(WaitFor([&] { return player.Position() > 0; }));
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
    const auto stoppedAt = fs::file_size(recording);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(fs::file_size(recording), stoppedAt) << "the card was handed samples after Stop";
    EXPECT_LT(player.Position(), PreviewSamples({{7, 1}, {7, 5}, {7, 8}, {7, 13}}).size());

    // And it plays again from the start.
    ASSERT_EQ(player.Play(MelodyPreview({{1, 1}})), std::nullopt);
    EXPECT_TRUE(WaitFor([&] { return !player.IsPlaying(); }));
}

TEST_F(PreviewPlayerTest, WithoutASoundDeviceSaysSoAndPlaysNothing)
{
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    const auto problem = player.Play(MelodyPreview({{2, 1}}));
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->rfind("no sound device: ", 0), 0u) << *problem;
    EXPECT_FALSE(player.IsPlaying());
    player.Stop();  // harmless
}

}  // namespace

}  // namespace melotab
