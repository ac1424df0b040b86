// Output files that are replaced whole or not at all. The bytes go to a new
// file beside the target (".NAME.XXXXXX"), which is renamed over the target
// only when every byte, the flush and the close have succeeded. A failure, an
// exception or a signal that ends the process (SIGINT, SIGTERM, SIGHUP,
// SIGXFSZ) leaves the target as it was and removes only the new file. A
// replaced file keeps its permissions, as it would if rewritten in place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include <sys/types.h>

namespace vardek {

// One sentence naming the target and the first thing that went wrong.
class OutputFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Cannot write the <kind> "<target>": <reason>." The sentence of every
// OutputFileError.
std::string CannotWriteMessage(const std::string& kind, const std::filesystem::path& target, const std::string& reason);

// True when `a` and `b`, symlinks followed, lead to one file: the same
// existing file under any name, or the same new name in the same folder.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

class ReplacingFile {
public:
    // `kind` names the file in messages, e.g. "WAV file". A symlink is
    // followed and the file it points to replaced; the link stays. A target
    // that exists and is not a regular file (device, FIFO, directory), or
    // that this process may not write, is refused before anything is
    // created.
    ReplacingFile(const std::filesystem::path& target, std::string kind);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Without a successful Commit the new file is removed.
    ~ReplacingFile();

    void Write(std::span<const std::uint8_t> bytes);
    // Flushes the bytes to the disk and closes the new file: whatever can
    // fail in writing it has failed by now, and the target is still as it
    // was. Several outputs that belong together are all completed before
    // any is committed.
    void Complete();
    // Completes the new file, unless that is done, and renames it over the
    // target.
    void Commit();

private:
    [[noreturn]] void Fail(int error);
    std::string Message(const std::string& reason) const;
    void Discard();

    std::filesystem::path target_;    // as the user gave it, for messages
    std::filesystem::path replaced_;  // the file renamed over: the target, links followed, absolute
    std::optional<mode_t> keptMode_;  // the permissions of the file replaced, if there is one
    std::string kind_;
    std::FILE* file_ = nullptr;
    int slot_ = -1;  // where the signal handler finds the new file's name
};

}  // namespace vardek
