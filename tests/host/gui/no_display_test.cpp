// vardek started where no window can open: one sentence and status 1 from
// vardek itself, not Qt's abort.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "gui_fixture.h"

namespace {

struct Outcome {
    int status;
    std::string output;  // stdout and stderr together
};

// Runs vardek on a small image with no display in its environment but
// what `environment` adds ("DISPLAY=:5 QT_QPA_PLATFORM=xcb").
Outcome RunVardek(const std::string& environment, int timeoutSeconds = 10) {
    const std::filesystem::path image =
        std::filesystem::path(testing::TempDir()) / ("vardek_no_display_" + std::to_string(getpid()) + ".bin");
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(countR0Loop.data()), countR0Loop.size());
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE "
        "SDL_AUDIODRIVER=dummy " +
        environment + " timeout " + std::to_string(timeoutSeconds) + " '" VARDEK_PROGRAM "' '" + image.string() +
        "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    std::filesystem::remove(image);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

constexpr int stoppedByTimeout = 124;

}  // namespace

TEST(NoDisplay, VardekSaysWhyInOneSentenceAndExitsWithStatus1) {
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
        const Outcome outcome = RunVardek(c.environment);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.output, "vardek: cannot open the window: no display (" + c.reason +
                                      "); use --render OUT.wav --seconds S to render the sound without a window.\n");
    }
}

// Still running when stopped: the window opened on a platform that needs no display.
TEST(NoDisplay, TheOffscreenPlatformNeedsNone) {
    EXPECT_EQ(RunVardek("QT_QPA_PLATFORM=offscreen", 2).status, stoppedByTimeout);
}
