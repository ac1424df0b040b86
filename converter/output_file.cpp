#include "converter/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <new>
#include <optional>
#include <random>
#include <streambuf>
#include <string_view>

#include "converter/file_descriptor.h"

namespace melotab {

namespace fs = std::filesystem;

namespace {

// ---- Removing the new file when the program is interrupted.

// Ctrl+C, kill, a closed terminal, and the file size limit (ulimit -f) that
// a write has just passed: each ends the program by default, which would
// leave the new file behind.
constexpr std::array<int, 4> kRemovalSignals = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

sigset_t RemovalSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kRemovalSignals)
        sigaddset(&set, signal);
    return set;
}

// The new file being written (the converter writes one at a time), kept
// where the signal handler, which may make only async-signal-safe calls,
// can read it.
std::array<char, PATH_MAX> pendingPath{};
volatile std::sig_atomic_t havePendingPath = 0;

extern "C" void RemovePendingFileAndEnd(int signal)
{
    if (havePendingPath != 0)
        ::unlink(pendingPath.data());
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    ::raise(signal);  // delivered when the handler returns, with the default action
}

// Holds the removal signals back in this thread while it lives, so that a
// file and the handler's record of it come and go together.
class InterruptionsHeld {
public:
    InterruptionsHeld()
    {
        const sigset_t held = RemovalSignalSet();
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~InterruptionsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    InterruptionsHeld(const InterruptionsHeld&) = delete;
    InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;

private:
    sigset_t previous_;
};

// While it lives, each removal signal first removes the file at `path`. A
// signal that the program ignores or handles itself is left as it is.
class RemovalOnInterruption {
public:
    explicit RemovalOnInterruption(const std::string& path)
    {
        if (path.size() >= pendingPath.size())
            return;  // longer than any path the system opens
        std::copy(path.begin(), path.end(), pendingPath.begin());
        pendingPath[path.size()] = '\0';
        havePendingPath = 1;
        for (std::size_t i = 0; i < kRemovalSignals.size(); ++i) {
            signals_[i].number = kRemovalSignals[i];
            takeOver(signals_[i]);
        }
    }

    ~RemovalOnInterruption()
    {
        for (const Signal& signal : signals_)
            if (signal.takenOver)
                ::sigaction(signal.number, &signal.previous, nullptr);
        havePendingPath = 0;
    }

    RemovalOnInterruption(const RemovalOnInterruption&) = delete;
    RemovalOnInterruption& operator=(const RemovalOnInterruption&) = delete;

private:
    struct Signal {
        int number = 0;
        struct sigaction previous {};
        bool takenOver = false;
    };

    static void takeOver(Signal& signal)
    {
        if (::sigaction(signal.number, nullptr, &signal.previous) != 0 ||
            (signal.previous.sa_flags & SA_SIGINFO) != 0 || signal.previous.sa_handler != SIG_DFL)
            return;
        struct sigaction removal {};
        removal.sa_handler = RemovePendingFileAndEnd;
        removal.sa_mask = RemovalSignalSet();  // one removal at a time
        signal.takenOver = ::sigaction(signal.number, &removal, nullptr) == 0;
    }

    std::array<Signal, kRemovalSignals.size()> signals_{};
};

// ---- The new file beside the destination.

// A file created under a name of its own in the destination's folder
// (".midi.txt.k3Xq9Z"), removed again when it goes out of scope unless it
// was renamed over the destination.
class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    ~NewFile()
    {
        descriptor_.reset();
        if (!path_.empty()) {
            const InterruptionsHeld held;
            ::unlink(path_.c_str());
            removal_.reset();
        }
    }

    // Gives 0, or the errno value of the failed create.
    int create(const fs::path& destination)
    {
        constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        constexpr int kAttempts = 100;
        std::random_device random;
        std::uniform_int_distribution<std::size_t> letter(0, kLetters.size() - 1);
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            std::string name(1, '.');
            name.append(destination.filename().string()).push_back('.');
            for (int i = 0; i < 6; ++i)
                name.push_back(kLetters[letter(random)]);
            const std::string path = (destination.parent_path() / name).string();
            const InterruptionsHeld held;
            // Mode 0666, as for any new file: the umask and a default ACL apply.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                descriptor_.reset(fd);
                path_ = path;
                removal_.emplace(path_);
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    int descriptor() const { return descriptor_.get(); }

    // Syncs and closes the file and renames it over `destination`. Gives 0,
    // or the errno value of the first step that failed.
    int replace(const fs::path& destination)
    {
        // The sync is where a delayed write to a full disk fails; a file
        // system that cannot sync says EINVAL.
        if (::fsync(descriptor_.get()) != 0 && errno != EINVAL)
            return errno;
        if (descriptor_.close() != 0)
            return errno;
        const InterruptionsHeld held;
        if (::rename(path_.c_str(), destination.c_str()) != 0)
            return errno;
        path_.clear();
        removal_.reset();
        return 0;
    }

private:
    std::string path_;  // empty once renamed
    FileDescriptor descriptor_;
    std::optional<RemovalOnInterruption> removal_;
};

// ---- Writing through a file descriptor.

// An output stream buffer over a file descriptor that keeps the first
// write error and writes nothing more after it.
class DescriptorBuffer final : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override
    {
        if (!drain())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain()
    {
        for (const char* next = pbase(); next < pptr() && error_ == 0;) {
            const ssize_t written = ::write(fd_, next, static_cast<std::size_t>(pptr() - next));
            if (written > 0)
                next += written;
            else if (written == 0)
                error_ = EIO;  // no progress on a regular file: treat as a device error
            else if (errno != EINTR)
                error_ = errno;
        }
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return error_ == 0;
    }

    const int fd_;
    int error_ = 0;
    std::array<char, 64 * 1024> buffer_{};
};

// Runs `write` on a stream into `fd`. Gives 0, or the errno value of the
// first write that failed.
int WriteThrough(int fd, const std::function<void(std::ostream&)>& write)
{
    DescriptorBuffer buffer(fd);
    std::ostream out(&buffer);
    out.exceptions(std::ios::badbit);  // the first failed write ends the writer
    try {
        write(out);
        out.flush();
    } catch (const std::ios_base::failure&) {
        return buffer.error() != 0 ? buffer.error() : EIO;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    return 0;
}

// ---- Where the output lands.

struct Destination {
    fs::path path;                       // the target, or where its symlinks lead
    std::optional<mode_t> existingMode;  // of the regular file there, if there is one
};

std::string NotRegularText(const fs::path& target, const fs::path& path, mode_t mode)
{
    const std::string kind = NotRegularFileText(mode);
    return path == target ? "it is " + kind : "it leads to " + Quoted(path) + ", which is " + kind;
}

// Follows `target`'s symlinks to the file that a write to it would change,
// and refuses one that is not a regular file or may not be written.
FileError FindDestination(const fs::path& target, Destination& destination)
{
    constexpr int kMaxSymlinks = 40;  // as many as the kernel follows
    fs::path path = target;
    for (int links = 0; links <= kMaxSymlinks; ++links) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT)
                return CannotMessage("write", target, ErrnoText(errno));
            destination = {path, std::nullopt};
            return std::nullopt;
        }
        if (S_ISLNK(info.st_mode)) {
            std::error_code error;
            const fs::path link = fs::read_symlink(path, error);
            if (error)
                return CannotMessage("write", target, ErrnoText(error.value()));
            path = link.is_absolute() ? link : path.parent_path() / link;
            continue;
        }
        if (!S_ISREG(info.st_mode))
            return CannotMessage("write", target, NotRegularText(target, path, info.st_mode));
        // A read-only table stays as it is, as it would if it were rewritten in place.
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
            return CannotMessage("write", target, ErrnoText(errno));
        destination = {path, info.st_mode};
        return std::nullopt;
    }
    return CannotMessage("write", target, ErrnoText(ELOOP));
}

}  // namespace

FileError WriteOutputFile(const fs::path& target, const std::function<void(std::ostream&)>& write)
{
    Destination destination;
    if (FileError refusal = FindDestination(target, destination))
        return refusal;
    NewFile file;
    if (const int error = file.create(destination.path))
        return CannotMessage("create", target, ErrnoText(error));
    // A replaced file keeps its permissions, as it would if rewritten in place.
    constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;
    if (destination.existingMode && ::fchmod(file.descriptor(), *destination.existingMode & kPermissionBits) != 0)
        return CannotMessage("write", target, ErrnoText(errno));
    if (const int error = WriteThrough(file.descriptor(), write))
        return CannotMessage("write", target, ErrnoText(error));
    if (const int error = file.replace(destination.path))
        return CannotMessage("write", target, ErrnoText(error));
    return std::nullopt;
}

}  // namespace melotab
