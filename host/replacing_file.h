// Output files that are replaced whole or not at all. The bytes go to a new
// file beside the target (".NAME.XXXXXX"), which is renamed over the target
// only when every byte, the flush and the close have succeeded. A failure, an
// exception or a signal that ends the process (SIGINT, SIGTERM, SIGHUP,
// SIGXFSZ) leaves the target as it was and removes only the new file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

// One sentence naming the target and the first thing that went wrong.
class OutputFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ReplacingFile {
public:
    // `kind` names the file in messages, e.g. "WAV file". A symlink is
    // followed and the file it points to replaced; the link stays. A target
    // that exists and is not a regular file (device, FIFO, directory) is
    // refused before anything is created.
    ReplacingFile(const std::filesystem::path& target, std::string kind);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Without a successful Commit the new file is removed.
    ~ReplacingFile();

    void Write(std::span<const std::uint8_t> bytes);
    // Flushes the bytes to the disk, closes the new file and renames it over
    // the target.
    void Commit();

private:
    [[noreturn]] void Fail(int error);
    std::string Message(const std::string& reason) const;
    void Discard();

    std::filesystem::path target_;    // as the user gave it, for messages
    std::filesystem::path replaced_;  // the file renamed over: the target, links followed, absolute
    std::string kind_;
    std::FILE* file_ = nullptr;
    int slot_ = -1;  // where the signal handler finds the new file's name
};
