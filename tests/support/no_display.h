// Starting a windowed program where no window can open: the environments
// tried, the reason a program gives for each, and a way to run it there.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace no_display {

struct Case {
    std::string environment;  // what is added to an environment without any display
    std::string reason;       // what the program names as the cause
};

inline const std::vector<Case> kCases = {
    {"", "DISPLAY is not set"},
    {"QT_QPA_PLATFORM=xcb", "DISPLAY is not set"},
    {"DISPLAY=:99999", "cannot connect to the X display :99999"},
    {"DISPLAY=:99999 QT_QPA_PLATFORM=xcb:nograb", "cannot connect to the X display :99999"},
};

struct Outcome {
    int status;
    std::string output;  // stdout and stderr together
};

// The status of a command that `timeout` stopped: it was still running.
inline constexpr int kStoppedByTimeout = 124;

// Runs `command` (a shell command line) with no display in its environment
// but what `environment` adds, stopped after `timeoutSeconds`.
inline Outcome Run(const std::string& environment, const std::string& command, int timeoutSeconds = 10)
{
    const std::string line = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE " + environment +
                             " timeout " + std::to_string(timeoutSeconds) + " " + command + " 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace no_display
