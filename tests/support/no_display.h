// Starting a windowed program where no window can open: the environments
// tried, the reason a program gives for each, and a way to run it there.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace no_display {

struct Case {
    std::vector<std::string> environment;  // what is added to an environment without any display
    std::string reason;                    // what the program names as the cause
};

inline const std::vector<Case> kCases = {
    {{}, "DISPLAY is not set"},
    {{"QT_QPA_PLATFORM=xcb"}, "DISPLAY is not set"},
    {{"DISPLAY=:99999"}, "cannot connect to the X display :99999"},
    {{"DISPLAY=:99999", "QT_QPA_PLATFORM=xcb:nograb"}, "cannot connect to the X display :99999"},
};

// Runs `args` with no display in its environment but what `environment`
// adds, stopped after `timeLimit`; standard error joined to the output.
inline test_support::Outcome Run(const std::vector<std::string>& environment, std::vector<std::string> args,
                                 std::chrono::milliseconds timeLimit = std::chrono::seconds(10))
{
    test_support::Command command(std::move(args));
    command.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"};
    command.setEnvironment = environment;
    command.joinOutput = true;
    command.timeLimit = timeLimit;
    return test_support::Run(std::move(command));
}

}  // namespace no_display
