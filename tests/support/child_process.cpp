#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

extern char** environ;

namespace test_support {

namespace {

// What a test reads of a program's output at most.
constexpr std::size_t maxOutputBytes = 64u << 20;

// Output goes to files in memory, read once the program has ended: a
// program that writes much cannot block on a full pipe that nobody reads.
int MemoryFile(const char* name) { return memfd_create(name, MFD_CLOEXEC); }

std::string ReadFromStart(int fd) {
    std::string text;
    char buffer[1 << 16];
    while (text.size() < maxOutputBytes) {
        const ssize_t got = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

int InputFile(const std::optional<std::string>& input) {
    if (!input) return open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int fd = MemoryFile("stdin");
    for (std::size_t done = 0; fd >= 0 && done < input->size();) {
        const ssize_t wrote = write(fd, input->data() + done, input->size() - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
    if (fd >= 0) lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// This process's environment without the names the command leaves out or
// sets, then what it sets.
std::vector<std::string> Environment(const Command& command) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view name = NameOf(*entry);
        const auto named = [&](const std::string& other) { return NameOf(other) == name; };
        if (std::ranges::any_of(command.unsetEnvironment, named) || std::ranges::any_of(command.setEnvironment, named))
            continue;
        entries.emplace_back(*entry);
    }
    entries.insert(entries.end(), command.setEnvironment.begin(), command.setEnvironment.end());
    return entries;
}

// `name` itself when it has a folder in it, else its first executable on
// PATH; found here, so that the child only has to call execve.
std::string ProgramPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (name.find('/') != std::string::npos || path == nullptr) return name;
    for (std::string_view folders = path; !folders.empty();) {
        const std::size_t colon = std::min(folders.find(':'), folders.size());
        const std::string candidate = std::string(folders.substr(0, colon)) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        folders.remove_prefix(std::min(colon + 1, folders.size()));
    }
    return name;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Everything the child needs, made before the fork: between fork and exec
// a child of a threaded process may only make async-signal-safe calls.
struct Launch {
    std::string program;
    std::vector<char*> argv;
    std::vector<char*> envp;
    int inFd, outFd, errFd;
    const char* folder;
    std::optional<rlim_t> fileSizeLimit;
    std::optional<mode_t> umask;
    sigset_t ignored;
};

[[noreturn]] void BecomeProgram(const Launch& launch, int errorPipe) {
    if (dup2(launch.inFd, 0) < 0 || dup2(launch.outFd, 1) < 0 || dup2(launch.errFd, 2) < 0 ||
        (launch.folder != nullptr && chdir(launch.folder) != 0)) {
        const int error = errno;
        (void)!write(errorPipe, &error, sizeof error);
        _exit(127);
    }
    if (launch.umask) ::umask(*launch.umask);
    if (launch.fileSizeLimit) {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = *launch.fileSizeLimit;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        action.sa_handler = sigismember(&launch.ignored, signal) == 1 ? SIG_IGN : SIG_DFL;
        sigaction(signal, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(launch.program.c_str(), launch.argv.data(), launch.envp.data());
    const int error = errno;
    (void)!write(errorPipe, &error, sizeof error);
    _exit(127);
}

}  // namespace

Child::Child(Command command) : deadline_(std::chrono::steady_clock::now() + command.timeLimit) {
    if (command.args.empty()) {
        startError_ = "no program to start";
        return;
    }
    std::vector<std::string> environment = Environment(command);
    const int inFd = InputFile(command.input);
    outFd_ = MemoryFile("stdout");
    errFd_ = MemoryFile("stderr");
    const std::string folder = command.folder.string();
    Launch launch{ProgramPath(command.args[0]),
                  Pointers(command.args),
                  Pointers(environment),
                  inFd,
                  outFd_,
                  command.joinOutput ? outFd_ : errFd_,
                  folder.empty() ? nullptr : folder.c_str(),
                  command.fileSizeLimit,
                  command.umask,
                  {}};
    sigemptyset(&launch.ignored);
    for (const int signal : command.ignoredSignals) sigaddset(&launch.ignored, signal);

    int errorPipe[2];
    if (inFd < 0 || outFd_ < 0 || errFd_ < 0 || pipe2(errorPipe, O_CLOEXEC) != 0) {
        startError_ = std::string("cannot set up ") + command.args[0] + ": " + std::strerror(errno);
        if (inFd >= 0) close(inFd);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) BecomeProgram(launch, errorPipe[1]);
    const int forkError = errno;
    close(errorPipe[1]);
    close(inFd);
    // The pipe closes unread at the exec; an error number comes if it failed.
    int error = 0;
    const bool failed = pid_ < 0 || read(errorPipe[0], &error, sizeof error) == sizeof error;
    close(errorPipe[0]);
    if (!failed) return;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
    startError_ = "cannot start " + command.args[0] + ": " + std::strerror(error != 0 ? error : forkError);
}

Child::~Child() {
    Stop();
    for (const int fd : {outFd_, errFd_}) {
        if (fd >= 0) close(fd);
    }
}

bool Child::Signal(int signal) const { return pid_ > 0 && kill(pid_, signal) == 0; }

void Child::Reaped(int status, const rusage& usage) {
    Outcome outcome;
    if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    outcome.out = ReadFromStart(outFd_);
    outcome.err = ReadFromStart(errFd_);
    outcome.peakKilobytes = usage.ru_maxrss;
    pid_ = -1;
    ended_ = std::move(outcome);
}

std::optional<Outcome> Child::Ended() {
    int status = 0;
    rusage usage{};
    if (pid_ > 0 && wait4(pid_, &status, WNOHANG, &usage) == pid_) Reaped(status, usage);
    return ended_;
}

std::optional<Outcome> Child::WaitFor(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (auto pause = 1ms; pid_ > 0 && !Ended(); pause = std::min(2 * pause, std::chrono::milliseconds(10))) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    }
    return ended_;
}

Outcome Child::Wait() {
    if (!started()) return NotStarted();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    if (const std::optional<Outcome> outcome = WaitFor(std::max(left, 0ms))) return *outcome;
    Outcome outcome = Stop();
    ended_->timedOut = outcome.timedOut = true;
    return outcome;
}

Outcome Child::Stop(std::chrono::milliseconds grace) {
    if (pid_ > 0 && !Ended()) {
        Signal(SIGTERM);
        if (!WaitFor(grace)) {
            Signal(SIGKILL);
            int status = 0;
            rusage usage{};
            if (wait4(pid_, &status, 0, &usage) == pid_) Reaped(status, usage);
        }
    }
    return ended_ ? *ended_ : NotStarted();
}

// The reason it did not start, where a test looks for what went wrong.
Outcome Child::NotStarted() const {
    Outcome outcome;
    outcome.out = outcome.err = startError_;
    return outcome;
}

Outcome Run(Command command) {
    Child child(std::move(command));
    return child.Wait();
}

}  // namespace test_support
