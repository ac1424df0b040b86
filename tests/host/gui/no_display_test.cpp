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
no_display::Outcome RunVardek(const std::string& environment, int timeoutSeconds = 10) {
    const std::filesystem::path image =
        std::filesystem::path(testing::TempDir()) / ("vardek_no_display_" + std::to_string(getpid()) + ".bin");
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(countR0Loop.data()), countR0Loop.size());
    const no_display::Outcome outcome = no_display::Run(
        "SDL_AUDIODRIVER=dummy " + environment, "'" VARDEK_PROGRAM "' '" + image.string() + "'", timeoutSeconds);
    std::filesystem::remove(image);
    return outcome;
}

}  // namespace

TEST(NoDisplay, VardekSaysWhyInOneSentenceAndExitsWithStatus1) {
    for (const no_display::Case& c : no_display::kCases) {
        SCOPED_TRACE(c.environment);
        const no_display::Outcome outcome = RunVardek(c.environment);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.output, "vardek: cannot open the window: no display (" + c.reason +
                                      "); use --render OUT.wav --seconds S to render the sound without a window.\n");
    }
}

// Still running when stopped: the window opened on a platform that needs no display.
TEST(NoDisplay, TheOffscreenPlatformNeedsNone) {
    EXPECT_EQ(RunVardek("QT_QPA_PLATFORM=offscreen", 2).status, no_display::kStoppedByTimeout);
}

}  // namespace vardek
