// melotab started without arguments where no dialog can open: one sentence
// and status 1 from melotab itself, not Qt's abort.
#include <gtest/gtest.h>

#include "tests/support/no_display.h"

namespace melotab {

TEST(NoDisplay, MelotabSaysWhyInOneSentenceAndExitsWithStatus1)
{
    for (const no_display::Case& c : no_display::kCases) {
        SCOPED_TRACE(testing::PrintToString(c.environment));
        const test_support::Outcome outcome = no_display::Run(c.environment, {MELOTAB_PROGRAM});
        EXPECT_EQ(outcome.exitStatus, 1);
        EXPECT_EQ(outcome.out, "melotab: cannot open the dialog: no display (" + c.reason +
                                      "); give an option such as --out-dir DIR with the MIDI file, or --notes, to convert on the command line.\n");
    }
}

// Still running when stopped: the dialog opened on a platform that needs no display.
TEST(NoDisplay, TheOffscreenPlatformNeedsNone)
{
    EXPECT_TRUE(no_display::Run({"QT_QPA_PLATFORM=offscreen"}, {MELOTAB_PROGRAM}, std::chrono::seconds(2)).timedOut);
}

}  // namespace melotab
