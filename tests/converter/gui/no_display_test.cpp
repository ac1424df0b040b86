// melotab started without arguments where no dialog can open: one sentence
// and status 1 from melotab itself, not Qt's abort.
#include <gtest/gtest.h>

#include "tests/support/no_display.h"

namespace melotab {

TEST(NoDisplay, MelotabSaysWhyInOneSentenceAndExitsWithStatus1)
{
    for (const no_display::Case& c : no_display::kCases) {
        SCOPED_TRACE(c.environment);
        const no_display::Outcome outcome = no_display::Run(c.environment, "'" MELOTAB_PROGRAM "'");
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.output, "melotab: cannot open the dialog: no display (" + c.reason +
                                      "); give an option such as --out-dir DIR with the MIDI file, or --notes, to convert on the command line.\n");
    }
}

// Still running when stopped: the dialog opened on a platform that needs no display.
TEST(NoDisplay, TheOffscreenPlatformNeedsNone)
{
    EXPECT_EQ(no_display::Run("QT_QPA_PLATFORM=offscreen", "'" MELOTAB_PROGRAM "'", 2).status,
              no_display::kStoppedByTimeout);
}

}  // namespace melotab
