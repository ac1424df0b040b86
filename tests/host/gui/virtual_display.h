// A virtual X server (Xvfb) on a display number of its own, for the tests
// that run the window on a real server.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

#include "tests/support/child_process.h"

namespace vardek {

class VirtualDisplay {
public:
    VirtualDisplay() {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return;
        // Xvfb inherits the pipe's writing end and writes the number there
        // once it listens; the pipe stays open while it runs.
        server_.emplace(test_support::Command({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                                               "640x480x24", "-nolisten", "tcp", "-noreset"}));
        close(pipeFds[1]);
        char buffer[32];
        pollfd ready{pipeFds[0], POLLIN, 0};
        const ssize_t got =
            server_->started() && poll(&ready, 1, 10000) > 0 ? read(pipeFds[0], buffer, sizeof buffer) : 0;
        close(pipeFds[0]);
        if (got > 0) name_ = std::string(":").append(buffer, std::find(buffer, buffer + got, '\n'));
    }
    const std::string& name() const { return name_; }

private:
    std::optional<test_support::Child> server_;
    std::string name_;
};

}  // namespace vardek
