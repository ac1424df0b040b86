#include "converter/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "converter/file_descriptor.h"

namespace melotab {

namespace {

std::string NotRegularText(mode_t mode)
{
    return "it is " + NotRegularFileText(mode);
}

std::string TooLargeText(std::uintmax_t size, std::size_t maxBytes, std::string_view kindOfFile)
{
    const std::string measured = size > maxBytes ? std::to_string(size) : "more than " + std::to_string(maxBytes);
    return "it is too large for " + std::string(kindOfFile) + " (" + measured + " bytes; at most " +
           std::to_string(maxBytes) + ")";
}

// Reads up to `limit` bytes, fewer only at the end of the file. Gives 0 or an errno value.
int ReadUpTo(int fd, std::size_t limit, std::vector<std::uint8_t>& bytes)
{
    constexpr std::size_t kChunk = 64 * 1024;
    while (bytes.size() < limit) {
        const std::size_t start = bytes.size();
        const std::size_t wanted = std::min(kChunk, limit - start);
        bytes.resize(start + wanted);
        const ssize_t got = ::read(fd, bytes.data() + start, wanted);
        bytes.resize(start + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got == 0)
            return 0;
        if (got < 0 && errno != EINTR)
            return errno;
    }
    return 0;
}

}  // namespace

FileError ReadInputFile(const std::filesystem::path& file, std::size_t maxBytes, std::string_view kindOfFile,
                        std::vector<std::uint8_t>& bytes)
{
    // Checked before the open, which would wait for a FIFO's writer or a
    // device, and again on the descriptor, in case the name was replaced.
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return CannotMessage("open", file, ErrnoText(errno));
    if (!S_ISREG(info.st_mode))
        return CannotMessage("read", file, NotRegularText(info.st_mode));
    const FileDescriptor input(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!input.isOpen())
        return CannotMessage("open", file, ErrnoText(errno));
    if (::fstat(input.get(), &info) != 0)
        return CannotMessage("read", file, ErrnoText(errno));
    if (!S_ISREG(info.st_mode))
        return CannotMessage("read", file, NotRegularText(info.st_mode));
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size > maxBytes)
        return CannotMessage("read", file, TooLargeText(size, maxBytes, kindOfFile));

    std::vector<std::uint8_t> read;
    read.reserve(static_cast<std::size_t>(size));
    if (const int error = ReadUpTo(input.get(), maxBytes + 1, read); error != 0)
        return CannotMessage("read", file, ErrnoText(error));
    if (read.size() > maxBytes)  // it grew while being read
        return CannotMessage("read", file, TooLargeText(read.size() - 1, maxBytes, kindOfFile));
    bytes = std::move(read);
    return std::nullopt;
}

}  // namespace melotab
