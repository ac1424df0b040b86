// melotab started without arguments where no dialog can open: one sentence
// and status 1 from melotab itself, not Qt's abort.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct Outcome {
    int status;
    std::string output;  // stdout and stderr together
};

// Runs the dialog with no display in its environment but what
// `environment` adds ("DISPLAY=:5 QT_QPA_PLATFORM=xcb").
Outcome RunMelotab(const std::string& environment, int timeoutSeconds = 10)
{
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE " +
                                environment + " timeout " + std::to_string(timeoutSeconds) +
                                " '" MELOTAB_PROGRAM "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

constexpr int kStoppedByTimeout = 124;

}  // namespace

TEST(NoDisplay, MelotabSaysWhyInOneSentenceAndExitsWithStatus1)
{
    struct Case {
        std::string environment;
        std::string reason;
    };
    const Case cases[] = {
        {"", "DISPLAY is not set"},
        {"QT_QPA_PLATFORM=xcb", "DISPLAY is not set"},
        {"DISPLAY=:99999", "cannot connect to the X display :99999"},
        {"DISPLAY=:99999 QT_QPA_PLATFORM=xcb:nograb", "cannot connect to the X display :99999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        const Outcome outcome = RunMelotab(c.environment);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.output, "melotab: cannot open the dialog: no display (" + c.reason +
                                      "); give a MIDI file or --notes to convert on the command line.\n");
    }
}

// Still running when stopped: the dialog opened on a platform that needs no display.
TEST(NoDisplay, TheOffscreenPlatformNeedsNone)
{
    EXPECT_EQ(RunMelotab("QT_QPA_PLATFORM=offscreen", 2).status, kStoppedByTimeout);
}
