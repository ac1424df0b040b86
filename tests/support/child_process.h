// Programs that tests run: started with their arguments, environment,
// folder, standard input and limits; their output collected, and their end
// awaited within a time bound.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

using namespace std::chrono_literals;

struct Command {
    explicit Command(std::vector<std::string> programAndArgs = {}) : args(std::move(programAndArgs)) {}

    std::vector<std::string> args;              // args[0] is a path, or a name looked up on PATH
    std::vector<std::string> setEnvironment;    // "NAME=value", over what this process has
    std::vector<std::string> unsetEnvironment;  // names left out of it
    std::optional<std::string> input;           // standard input; /dev/null without
    std::filesystem::path folder;               // where it starts; this process's folder when empty
    bool joinOutput = false;                    // standard error into standard output
    std::chrono::milliseconds timeLimit = 120s;  // Wait() stops it after this
    std::optional<rlim_t> fileSizeLimit;        // in bytes (RLIMIT_FSIZE)
    std::optional<mode_t> umask;
    // Every signal starts at its default action and unblocked, whatever this
    // process does with it, except these, which start ignored.
    std::vector<int> ignoredSignals;
};

struct Outcome {
    int exitStatus = -1;     // -1 when a signal ended it
    int signal = 0;          // the signal that ended it; 0 when it exited
    bool timedOut = false;   // it was still running at the time limit
    std::string out;         // standard output, with standard error where joined
    std::string err;         // standard error
    long peakKilobytes = 0;  // its largest resident set

    bool Succeeded() const { return exitStatus == 0; }
};

// A running program, stopped as Stop() does if the test lets go of it while
// it runs.
class Child {
public:
    explicit Child(Command command);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0 || ended_.has_value(); }
    // Why it did not start; empty when it did.
    const std::string& startError() const { return startError_; }

    bool Signal(int signal) const;
    // How it ended; nothing while it still runs.
    std::optional<Outcome> Ended();
    // As Ended(), waiting up to `limit` for the end.
    std::optional<Outcome> WaitFor(std::chrono::milliseconds limit);
    // Until it ends; stopped once it has run the command's time limit.
    Outcome Wait();
    // Asks it to end (SIGTERM), then insists (SIGKILL) after `grace`.
    Outcome Stop(std::chrono::milliseconds grace = 1500ms);

private:
    void Reaped(int status, const rusage& usage);
    Outcome NotStarted() const;

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::chrono::steady_clock::time_point deadline_;
    std::string startError_;
    std::optional<Outcome> ended_;
};

// Starts `command` and waits for its end.
Outcome Run(Command command);

}  // namespace test_support
