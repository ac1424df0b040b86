// The firmware image vardek starts with, chosen and read before any window
// exists so that a bad file is reported before start-up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct FirmwareImage {
    std::vector<std::uint8_t> bytes;  // raw program memory from address 0
    std::string statusText;           // what the status bar says about it
    // The file it was read from (the debugger looks beside it for the debug
    // file); none for the built-in image.
    std::optional<std::filesystem::path> source = std::nullopt;
};
