// vardek --render: the WAV file, the button presses between slices, and the
// same bytes for the same inputs.
#include <gtest/gtest.h>

#include <algorithm>

#include "headless_render.h"
#include "host_fixture.h"

namespace {

std::uint32_t LittleEndianAt(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

TEST(HeadlessRenderTest, WritesAStandardWavAndTheSameBytesEveryTime) {
    TemporaryFolder folder;
    const FirmwareImage image{toneWhilePressedFirmware, ""};
    const RenderRequest request{1.0, {{0.1, 0.5}, {0.7, 0.75}}};
    RenderToWav(image, request, folder.path() / "a.wav");
    RenderToWav(image, request, folder.path() / "b.wav");
    const std::string wav = ReadFileBytes(folder.path() / "a.wav");
    EXPECT_EQ(wav, ReadFileBytes(folder.path() / "b.wav"));

    ASSERT_EQ(wav.size(), 44u + 50 * 882);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(LittleEndianAt(wav, 4, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(LittleEndianAt(wav, 16, 4), 16u);     // format chunk size
    EXPECT_EQ(LittleEndianAt(wav, 20, 2), 1u);      // PCM
    EXPECT_EQ(LittleEndianAt(wav, 22, 2), 1u);      // mono
    EXPECT_EQ(LittleEndianAt(wav, 24, 4), 44100u);  // samples per second
    EXPECT_EQ(LittleEndianAt(wav, 28, 4), 44100u);  // bytes per second
    EXPECT_EQ(LittleEndianAt(wav, 32, 2), 1u);      // block alignment
    EXPECT_EQ(LittleEndianAt(wav, 34, 2), 8u);      // bits per sample
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(LittleEndianAt(wav, 40, 4), 50u * 882);
    EXPECT_NE(std::count(wav.begin() + 44, wav.end(), static_cast<char>(110)), 0) << "the tone is in the file";
}

TEST(HeadlessRenderTest, UnwritableOutputIsReportedWithItsName) {
    TemporaryFolder folder;
    const auto output = folder.path() / "no-such-folder" / "out.wav";
    try {
        RenderToWav(FirmwareImage{}, RenderRequest{0.1, {}}, output);
        FAIL() << "no error";
    } catch (const RenderError& error) {
        EXPECT_NE(std::string(error.what()).find("\"" + output.string() + "\""), std::string::npos) << error.what();
    }
}

TEST(HeadlessRenderTest, SecondsRoundUpToWholeSlices) {
    EXPECT_EQ(SlicesFor(0.02), 1u);
    EXPECT_EQ(SlicesFor(0.021), 2u);
    EXPECT_EQ(SlicesFor(0.1), 5u);
    EXPECT_EQ(SlicesFor(60), 3000u);
}

struct PressCase {
    const char* name;
    std::vector<ButtonPress> presses;
    const char* toneInSlice;  // per slice of 0.5 s: '#' where the tone sounds
};

void PrintTo(const PressCase& c, std::ostream* os) {
    *os << c.name << ", pressed (s):";
    for (const ButtonPress& press : c.presses) *os << " " << press.start << "-" << press.end;
}

class ButtonPressTest : public ::testing::TestWithParam<PressCase> {};

// The tone firmware sounds while P1.7 is low; a slice counts as sounding when
// the tone is in its second half (after a release the firmware may finish
// the period it is in).
TEST_P(ButtonPressTest, ButtonIsHeldFromTheSliceAtStartUntilTheSliceAtEnd) {
    const PressCase& c = GetParam();
    std::string sounding;
    RenderSlices(FirmwareImage{toneWhilePressedFirmware, ""}, RenderRequest{0.5, c.presses}, [&](SliceSamples samples) {
        sounding += std::count(samples.begin() + 441, samples.end(), 110) ? '#' : '.';
    });
    EXPECT_EQ(sounding, c.toneInSlice);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, ButtonPressTest,
    ::testing::Values(PressCase{"None", {}, "........................."},
                      PressCase{"Single", {{0.1, 0.3}}, ".....##########.........."},
                      PressCase{"FromTheStart", {{0, 0.04}}, "##......................."},
                      PressCase{"BackToBackStaysHeld", {{0.1, 0.2}, {0.2, 0.3}}, ".....##########.........."},
                      PressCase{"WithinOneSliceIsNeverSeen", {{0.101, 0.119}}, "........................."},
                      PressCase{"ShortButAcrossABoundary", {{0.11, 0.13}}, "......#.................."},
                      PressCase{"OneReleaseLetsGoOfBoth", {{0.1, 0.3}, {0.2, 0.25}}, ".....########............"},
                      PressCase{"HeldPastTheEnd", {{0.4, 5}}, "....................#####"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
