// The firmware image vardek starts with, chosen and read before any window
// exists so that a bad file is reported before start-up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vardek {

// What stat(2) says of a file; two equal stamps mean an unchanged file. The
// inode tells a file renamed over the path from the one it replaced.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;  // status change: also moves on a rename
    bool operator==(const FileStamp&) const = default;
};

struct FirmwareImage {
    FirmwareImage() = default;
    // An image from no file (the built-in doorbell, a test's bytes).
    FirmwareImage(std::vector<std::uint8_t> image, std::string status = {})
        : bytes(std::move(image)), statusText(std::move(status)) {}

    std::vector<std::uint8_t> bytes;  // raw program memory from address 0
    std::string statusText;           // what the status bar says about it
    std::filesystem::path source;     // the file it was read from; empty when built in
    FileStamp sourceStamp;            // the file as it was just before it was read
    std::string refusal;              // why the image asked for is not the one here; the window shows it
};

}  // namespace vardek
