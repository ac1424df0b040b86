// The program around the window: which image the window is given when the
// one asked for cannot run, and the headless modes still failing on it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/image/builtin_firmware.h"
#include "tests/host/host_fixture.h"
#include "host/app/program.h"

namespace vardek {

namespace {

std::optional<FirmwareImage> windowGot;
bool windowHadGuest = false;

int RecordWindow(int&, char**, const FirmwareImage& image, const MachineSetup&, GivenSetup,
                 const WindowGuestFactory& guest, std::unique_ptr<SerialPty>) {
    windowGot = image;
    windowHadGuest = static_cast<bool>(guest);
    return 0;
}

int RunMain(std::vector<std::string> args) {
    args.insert(args.begin(), "vardek");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    windowGot.reset();
    return VardekMain(static_cast<int>(argv.size()), argv.data(), RecordWindow);
}

const std::string badHex = ":0100000042BE\n:00000001FF\n";

}  // namespace

TEST(VardekMainTest, ABadImageOpensTheWindowOnTheBuiltInDoorbellAndTellsWhy) {
    TemporaryFolder folder;
    const auto image = folder.Write("bad.ihx", badHex);
    const std::string reason =
        "The firmware image \"" + image.string() + "\" is malformed at line 1: bad checksum 0xBE, expected 0xBD.";

    testing::internal::CaptureStderr();
    EXPECT_EQ(RunMain({image.string()}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vardek: " + reason + "\n");
    ASSERT_TRUE(windowGot);
    const auto builtIn = BuiltInFirmwareImage();
    EXPECT_EQ(windowGot->bytes, std::vector<std::uint8_t>(builtIn.begin(), builtIn.end()));
    EXPECT_EQ(windowGot->refusal, reason);
    EXPECT_EQ(windowGot->statusText, builtIn.empty() ? "Image not loaded: program memory is empty"
                                                     : "Image not loaded: running the built-in doorbell");
    EXPECT_TRUE(windowGot->source.empty());
}

TEST(VardekMainTest, AGoodImageReachesTheWindowWithItsFile) {
    TemporaryFolder folder;
    const auto image = folder.Write("fw.bin", std::string("\x80\xFE", 2));
    EXPECT_EQ(RunMain({image.string()}), 0);
    ASSERT_TRUE(windowGot);
    EXPECT_EQ(windowGot->bytes, (std::vector<std::uint8_t>{0x80, 0xFE}));
    EXPECT_EQ(windowGot->statusText, "Loaded fw.bin: 2 bytes");
    EXPECT_EQ(windowGot->source, image);
    EXPECT_TRUE(windowGot->sourceStamp.exists);
    EXPECT_EQ(windowGot->sourceStamp.size, 2u);
    EXPECT_EQ(windowGot->refusal, "");
    EXPECT_FALSE(windowHadGuest);
}

TEST(VardekMainTest, TheAdapterWithAWindowHandsTheWindowItsGuest) {
    TemporaryFolder folder;
    const auto image = folder.Write("fw.bin", std::string("\x80\xFE", 2));
    EXPECT_EQ(RunMain({"--dap", "--window", image.string()}), 0);
    ASSERT_TRUE(windowGot);
    EXPECT_EQ(windowGot->source, image);
    EXPECT_TRUE(windowHadGuest);
}

TEST(VardekMainTest, TheWindowlessModesStillFailOnABadImage) {
    TemporaryFolder folder;
    const std::string image = folder.Write("bad.ihx", badHex).string();
    const std::vector<std::vector<std::string>> commandLines = {
        {"--render", (folder.path() / "o.wav").string(), "--seconds", "1", image}, {"--console", image}};
    for (const auto& args : commandLines) {
        SCOPED_TRACE(args.front());
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunMain(args), 1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("bad checksum"), std::string::npos);
        EXPECT_FALSE(windowGot);
    }
}

}  // namespace vardek
