// vardek started where no window can open: one sentence and status 1 from
// vardek itself, not Qt's abort.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/host/gui/gui_fixture.h"
#include "tests/support/no_display.h"

namespace vardek {

namespace {

// vardek on the small test image, so that no image file of the user's plays a part.
test_support::Outcome RunVardek(std::vector<std::string> environment,
                                std::chrono::milliseconds timeLimit = std::chrono::seconds(10)) {
    const std::filesystem::path image =
        std::filesystem::path(testing::TempDir()) / ("vardek_no_display_" + std::to_string(getpid()) + ".bin");
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(countR0Loop.data()), countR0Loop.size());
    environment.push_back("SDL_AUDIODRIVER=dummy");
    const test_support::Outcome outcome = no_display::Run(environment, {VARDEK_PROGRAM, image}, timeLimit);
    std::filesystem::remove(image);
    return outcome;
}

}  // namespace

TEST(NoDisplay, VardekSaysWhyInOneSentenceAndExitsWithStatus1) {
    for (const no_display::Case& c : no_display::kCases) {
        SCOPED_TRACE(testing::PrintToString(c.environment));
        const test_support::Outcome outcome = RunVardek(c.environment);
        EXPECT_EQ(outcome.exitStatus, 1);
        EXPECT_EQ(outcome.out, "vardek: cannot open the window: no display (" + c.reason +
                                      "); use --render OUT.wav --seconds S to render the sound without a window.\n");
    }
}

// Still running when stopped: the window opened on a platform that needs no display.
TEST(NoDisplay, TheOffscreenPlatformNeedsNone) {
    EXPECT_TRUE(RunVardek({"QT_QPA_PLATFORM=offscreen"}, std::chrono::seconds(2)).timedOut);
}

}  // namespace vardek
