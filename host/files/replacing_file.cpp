#include "host/files/replacing_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vardek {

namespace fs = std::filesystem;

namespace {

// The names of the new files being written, where a signal handler can find
// them: it may only read fixed memory and lock-free flags, and unlink.
enum class Slot { free, claimed, holdsNewFile };
struct PendingFile {
    std::atomic<Slot> state{Slot::free};
    char path[PATH_MAX];  // absolute
};
static_assert(std::atomic<Slot>::is_always_lock_free);
constexpr int pendingFileSlots = 8;
PendingFile pendingFiles[pendingFileSlots];

// Ctrl+C, kill, a closed terminal, and the file size limit (ulimit -f)
// that a write of ours has just passed.
constexpr int cleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

extern "C" void RemovePendingFilesAndDie(int signal) {
    for (PendingFile& file : pendingFiles) {
        if (file.state.load() == Slot::holdsNewFile) ::unlink(file.path);
    }
    // SA_RESETHAND has restored the default action: raised again, the signal
    // ends the process, and the exit status says which signal it was.
    ::raise(signal);
}

sigset_t CleanupSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : cleanupSignals) sigaddset(&set, signal);
    return set;
}

// Only a signal that would end the process anyway gets the handler: one that
// is ignored (nohup, a background job) or handled by someone else stays so.
void InstallCleanupHandlers() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (int signal : cleanupSignals) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0) continue;
            if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
            struct sigaction cleanup {};
            cleanup.sa_handler = RemovePendingFilesAndDie;
            cleanup.sa_mask = CleanupSignalSet();
            cleanup.sa_flags = SA_RESETHAND;
            ::sigaction(signal, &cleanup, nullptr);
        }
    });
}

int ClaimSlot() {
    for (int slot = 0; slot < pendingFileSlots; ++slot) {
        Slot expected = Slot::free;
        if (pendingFiles[slot].state.compare_exchange_strong(expected, Slot::claimed)) return slot;
    }
    return -1;
}

// Holds the cleanup signals back in this thread, so that none arrives between
// creating the new file and noting its name.
class CleanupSignalsHeld {
public:
    CleanupSignalsHeld() {
        const sigset_t held = CleanupSignalSet();
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~CleanupSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
    CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

constexpr int maxLinksFollowed = 40;  // as many as open() follows

// Follows symlinks in the last component of `path`, as open() would, and
// describes the file reached in `status`. Returns 0 or an errno value;
// ENOENT means that nothing exists there yet.
int FollowLinks(fs::path& path, struct stat& status) {
    for (int links = 0;; ++links) {
        if (::lstat(path.c_str(), &status) != 0) return errno;
        if (!S_ISLNK(status.st_mode)) return 0;
        if (links == maxLinksFollowed) return ELOOP;
        std::error_code error;
        const fs::path linked = fs::read_symlink(path, error);
        if (error) return error.value();
        path = path.parent_path() / linked;  // an absolute link replaces the whole path
    }
}

// What tells one file from another: an existing file's device and inode, or,
// for a name that nothing has yet, those of its folder and the name.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string newName;  // empty for an existing file
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(fs::path path) {
    struct stat status {};
    const int lookup = FollowLinks(path, status);
    if (lookup == 0) return FileIdentity{status.st_dev, status.st_ino, {}};
    if (lookup != ENOENT) return std::nullopt;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (::stat(folder.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino, path.filename().string()};
}

// Creates a file of a new name ".NAME.XXXXXX" beside `path` and writes its
// name to `name`. Created with mode 0666 like any new file, so the umask and
// a default ACL of the folder apply. Returns the descriptor, or -1 and errno.
int CreateBeside(const fs::path& path, char (&name)[PATH_MAX]) {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int suffixLength = 6;
    // The new name must fit the folder's limit too: the target's name is cut.
    const std::string stem = path.filename().string().substr(0, NAME_MAX - suffixLength - 2);
    std::random_device random;
    std::uniform_int_distribution<int> letter(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(suffixLength, ' ');
        for (char& c : suffix) c = letters[letter(random)];
        const std::string candidate = (path.parent_path() / ("." + stem + "." + suffix)).string();
        if (candidate.size() >= sizeof name) {
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(name, candidate.c_str(), candidate.size() + 1);
        const int descriptor = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    errno = EEXIST;
    return -1;
}

constexpr mode_t permissionBits = S_IRWXU | S_IRWXG | S_IRWXO;

}  // namespace

std::string CannotWriteMessage(const std::string& kind, const fs::path& target, const std::string& reason) {
    return "Cannot write the " + kind + " \"" + target.string() + "\": " + reason + ".";
}

bool SameFile(const fs::path& a, const fs::path& b) {
    const std::optional<FileIdentity> first = IdentityOf(a);
    const std::optional<FileIdentity> second = IdentityOf(b);
    return first && second && *first == *second;
}

ReplacingFile::ReplacingFile(const fs::path& target, std::string kind) : target_(target), kind_(std::move(kind)) {
    fs::path reached = target;
    struct stat status {};
    const int lookup = FollowLinks(reached, status);
    if (lookup != 0 && lookup != ENOENT) Fail(lookup);
    if (lookup == 0) {
        if (!S_ISREG(status.st_mode)) throw OutputFileError(Message("it is not a regular file"));
        // A read-only file stays as it is, as it would if it were rewritten in place.
        if (::faccessat(AT_FDCWD, reached.c_str(), W_OK, AT_EACCESS) != 0) Fail(errno);
        keptMode_ = status.st_mode & permissionBits;
    }
    std::error_code error;
    replaced_ = fs::absolute(reached, error);  // a later change of folder must not matter
    if (error) Fail(error.value());

    InstallCleanupHandlers();
    slot_ = ClaimSlot();
    if (slot_ < 0) Fail(EMFILE);
    CleanupSignalsHeld held;
    const int descriptor = CreateBeside(replaced_, pendingFiles[slot_].path);
    if (descriptor < 0) Fail(errno);
    pendingFiles[slot_].state = Slot::holdsNewFile;
    if (keptMode_ && ::fchmod(descriptor, *keptMode_) != 0) {
        const int reason = errno;
        ::close(descriptor);
        Fail(reason);
    }
    file_ = ::fdopen(descriptor, "wb");
    if (file_ == nullptr) {
        const int reason = errno;
        ::close(descriptor);
        Fail(reason);
    }
}

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::Write(std::span<const std::uint8_t> bytes) {
    if (file_ == nullptr) throw std::logic_error("ReplacingFile::Write after the file was finished");
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) Fail(errno);
}

void ReplacingFile::Complete() {
    if (file_ == nullptr) throw std::logic_error("ReplacingFile::Complete after the file was finished");
    errno = 0;
    if (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) Fail(errno);
    if (std::fclose(std::exchange(file_, nullptr)) != 0) Fail(errno);
}

void ReplacingFile::Commit() {
    if (slot_ < 0) throw std::logic_error("ReplacingFile::Commit after the file was finished");
    if (file_ != nullptr) Complete();
    if (::rename(pendingFiles[slot_].path, replaced_.c_str()) != 0) Fail(errno);
    pendingFiles[std::exchange(slot_, -1)].state = Slot::free;
}

void ReplacingFile::Fail(int error) {
    Discard();
    throw OutputFileError(Message(std::strerror(error != 0 ? error : EIO)));
}

std::string ReplacingFile::Message(const std::string& reason) const {
    return CannotWriteMessage(kind_, target_, reason);
}

// Closes and removes the new file, ignoring errors: the first one, if any,
// has been reported already.
void ReplacingFile::Discard() {
    if (file_ != nullptr) std::fclose(std::exchange(file_, nullptr));
    if (slot_ < 0) return;
    PendingFile& pending = pendingFiles[std::exchange(slot_, -1)];
    if (pending.state == Slot::holdsNewFile) ::unlink(pending.path);
    pending.state = Slot::free;
}

}  // namespace vardek
