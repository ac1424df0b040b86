#include "host/files/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vardek {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& problem) { throw FileReadError(problem); }

[[noreturn]] void FailWithErrno(const std::string& what, int error) { Fail(what + ": " + std::strerror(error)); }

// Closes the descriptor when the read is over, whichever way it ends.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Refuses what is not a regular file: a device or a FIFO may never end.
void RequireRegularFile(const struct stat& status) {
    if (S_ISDIR(status.st_mode)) Fail("is a directory, not a file");
    if (!S_ISREG(status.st_mode)) Fail("is not a regular file");
}

// Reads at most sizeLimit + 1 bytes, so a file that grew after its size was
// checked is still told apart from one that fits.
std::string ReadAtMost(int fd, std::size_t sizeLimit) {
    std::string bytes;
    char chunk[16384];
    while (bytes.size() <= sizeLimit) {
        const std::size_t wanted = std::min(sizeof chunk, sizeLimit + 1 - bytes.size());
        const ssize_t got = ::read(fd, chunk, wanted);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) FailWithErrno("cannot be read", errno);
        if (got == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
}

}  // namespace

// The file is checked before it is opened, opened without blocking (a FIFO
// swapped in meanwhile cannot hang the open) and checked again through the
// open descriptor.
std::string ReadBoundedFile(const fs::path& path, std::size_t sizeLimit, const std::string& limitProblem) {
    const auto failTooLarge = [&](const std::string& size) { Fail(limitProblem + " (" + size + " bytes)"); };
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) Fail("does not exist");
        FailWithErrno("cannot be opened", errno);
    }
    RequireRegularFile(status);
    if (static_cast<std::uintmax_t>(status.st_size) > sizeLimit) failTooLarge(std::to_string(status.st_size));

    const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) FailWithErrno("cannot be opened", errno);
    if (::fstat(file.fd, &status) != 0) FailWithErrno("cannot be read", errno);
    RequireRegularFile(status);
    std::string bytes = ReadAtMost(file.fd, sizeLimit);
    if (bytes.size() > sizeLimit) failTooLarge("more than " + std::to_string(sizeLimit));
    return bytes;
}

}  // namespace vardek
