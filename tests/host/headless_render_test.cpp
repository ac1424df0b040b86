// vardek --render: the WAV file, the button presses between slices, and the
// same bytes for the same inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "host/render/headless_render.h"
#include "tests/host/host_fixture.h"
#include "tests/host/output_failure.h"
#include "host/render/wav_file.h"

namespace vardek {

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
    } catch (const OutputFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot write the WAV file \"" + output.string() + "\": No such file or directory.");
    }
}

// The file size limit lets all but the WAV's last byte through, as a disk
// that fills up at the end would: the tones file, complete by then, keeps
// its previous text as the WAV does.
TEST(HeadlessRenderTest, AWavThatCannotBeCompletedLeavesThePreviousTonesFile) {
    TemporaryFolder folder;
    const std::filesystem::path wav = folder.Write("out.wav", "the previous render");
    const std::filesystem::path tones = folder.Write("tones.txt", "the previous tones");
    const auto renderPastTheLimit = [&] {
        LimitFileSize(wavHeaderBytes + 50 * 882 - 1);
        ExitWithOutputError([&] {
            RenderToWav(FirmwareImage{toneWhilePressedFirmware, ""}, RenderRequest{1.0, {{0.1, 0.5}}}, wav, tones);
        });
    };
    EXPECT_EXIT(renderPastTheLimit(), ::testing::ExitedWithCode(0),
                "^Cannot write the WAV file \".*out\\.wav\": File too large\\.$");
    EXPECT_EQ(ReadFileBytes(wav), "the previous render");
    EXPECT_EQ(ReadFileBytes(tones), "the previous tones");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
              2);
}

TEST(HeadlessRenderTest, WavDataIsWholeSlicesSoItsLengthIsEven) {
    TemporaryFolder folder;
    EXPECT_THROW(WavWriter(folder.path() / "odd.wav", 883), std::invalid_argument);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(HeadlessRenderTest, SecondsRoundUpToWholeSlices) {
    EXPECT_EQ(SlicesFor(0.02), 1u);
    EXPECT_EQ(SlicesFor(0.021), 2u);
    EXPECT_EQ(SlicesFor(0.1), 5u);
    EXPECT_EQ(SlicesFor(60), 3000u);
}

// Times that do not fit a slice count are refused before any is converted.
TEST(HeadlessRenderTest, TimesOutsideTheLongestRenderAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const FirmwareImage image{toneWhilePressedFirmware, ""};
    for (const RenderRequest& request :
         {RenderRequest{0.1, {{1e30, 2e30}}}, RenderRequest{0.1, {{-1, 1}}}, RenderRequest{0.1, {{nan, 1}}},
          RenderRequest{0.1, {{0, inf}}}, RenderRequest{0.1, {{0, maxRenderSeconds + 0.01}}}, RenderRequest{1e30, {}},
          RenderRequest{nan, {}}}) {
        EXPECT_THROW(RenderSlices(image, request, [](SliceSamples) {}), RenderError);
    }
    int slices = 0;
    RenderSlices(image, RenderRequest{0.1, {{0, maxRenderSeconds}}}, [&](SliceSamples) { ++slices; });
    EXPECT_EQ(slices, 5);
}

// Copies the bell button P1.7 to the speaker P1.2 over and over, so every
// sample shows the button as the firmware read it.
const std::vector<std::uint8_t> buttonToSpeakerFirmware = {
    0xA2, 0x97,  // 0000 loop: MOV  C, P1.7
    0x92, 0x92,  // 0002       MOV  P1.2, C
    0x80, 0xFA,  // 0004       SJMP loop
};

struct PressCase {
    const char* name;
    std::vector<ButtonPress> presses;
    const char* heldInSlice;  // per slice of 0.5 s: '#' pressed, '.' released
};

void PrintTo(const PressCase& c, std::ostream* os) {
    *os << c.name << ", pressed (s):";
    for (const ButtonPress& press : c.presses) *os << " " << press.start << "-" << press.end;
}

class ButtonPressTest : public ::testing::TestWithParam<PressCase> {};

// A slice that starts at a press's start or later and before its end sees
// the button held from its first step to its last.
TEST_P(ButtonPressTest, IsHeldInEverySliceThatAPressCovers) {
    const PressCase& c = GetParam();
    std::string held;
    RenderSlices(FirmwareImage{buttonToSpeakerFirmware, ""}, RenderRequest{0.5, c.presses}, [&](SliceSamples samples) {
        const auto low = std::count(samples.begin(), samples.end(), 110);
        held += low == samplesPerSlice ? '#' : low == 0 ? '.' : '?';
    });
    EXPECT_EQ(held, c.heldInSlice);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, ButtonPressTest,
    ::testing::Values(PressCase{"None", {}, "........................."},
                      PressCase{"Single", {{0.1, 0.3}}, ".....##########.........."},
                      PressCase{"FromTheStart", {{0, 0.04}}, "##......................."},
                      PressCase{"BackToBackStaysHeld", {{0.1, 0.2}, {0.2, 0.3}}, ".....##########.........."},
                      PressCase{"BackToBackOutOfOrder", {{0.2, 0.3}, {0.1, 0.2}}, ".....##########.........."},
                      PressCase{"ApartOutOfOrder", {{0.3, 0.34}, {0.1, 0.14}}, ".....##........##........"},
                      PressCase{"Overlapping", {{0.1, 0.3}, {0.2, 0.4}}, ".....###############....."},
                      PressCase{"OverlappingOutOfOrder", {{0.2, 0.4}, {0.1, 0.3}}, ".....###############....."},
                      PressCase{
                          "NestedStaysHeldUntilTheOuterEnds", {{0.1, 0.3}, {0.2, 0.25}}, ".....##########.........."},
                      PressCase{"SameTwice", {{0.1, 0.2}, {0.1, 0.2}}, ".....#####..............."},
                      PressCase{"WithinOneSliceIsHeldForTheNextSlice", {{0.101, 0.119}}, "......#.................."},
                      PressCase{"ShortButAcrossABoundary", {{0.11, 0.13}}, "......#.................."},
                      PressCase{"HeldPastTheEnd", {{0.4, 5}}, "....................#####"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace

}  // namespace vardek
