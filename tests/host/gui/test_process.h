// Child processes for the tests that run programs, and a virtual X server
// (Xvfb) on a display number of its own.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vardek {

namespace test_process {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

// A child process, stopped when the test lets go of it.
class Child {
public:
    explicit Child(std::vector<std::string> args, posix_spawn_file_actions_t* actions = nullptr) {
        if (posix_spawnp(&pid_, args[0].c_str(), actions, nullptr, Argv(args).data(), environ) != 0) pid_ = -1;
    }
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }

    // The exit status, or nothing if it is still running after `limit`.
    std::optional<int> Wait(Clock::duration limit) {
        const auto deadline = Clock::now() + limit;
        while (pid_ > 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (Clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    // Asks politely, then insists.
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        if (Wait(1500ms)) return;
        kill(pid_, SIGKILL);
        Wait(5s);
    }

private:
    pid_t pid_ = -1;
};

// A virtual X server on a display number it picks itself.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return;
        server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                                                 "640x480x24", "-nolisten", "tcp", "-noreset"});
        close(pipeFds[1]);
        // Xvfb writes the number once it listens; the pipe stays open while it runs.
        char buffer[32];
        pollfd ready{pipeFds[0], POLLIN, 0};
        const ssize_t got = poll(&ready, 1, 10000) > 0 ? read(pipeFds[0], buffer, sizeof buffer) : 0;
        close(pipeFds[0]);
        if (got > 0) name_ = std::string(":").append(buffer, std::find(buffer, buffer + got, '\n'));
    }
    const std::string& name() const { return name_; }

private:
    std::optional<Child> server_;
    std::string name_;
};

}  // namespace test_process

}  // namespace vardek
