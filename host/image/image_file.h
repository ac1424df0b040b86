// Reading firmware image files: Intel HEX (what SDCC writes, *.ihx / *.hex)
// or a raw image of program memory from address 0 (anything else).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/image/firmware_image.h"

namespace vardek {

inline constexpr std::size_t programMemoryBytes = 65536;

// One sentence that names the file and says what is wrong with it.
class ImageFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the fixed image lives: ~/i8051/C51/HEX/I892051.TSK ($HOME, else the
// user's home folder from the password database).
std::filesystem::path FixedImagePath();

// The program memory bytes from address 0 that the file holds. Throws
// ImageFileError when the file is missing, unreadable, not a regular file,
// malformed or holds more than 64 KiB. Reads at most one byte past the
// largest file of its kind, so a file that never ends cannot fill memory.
std::vector<std::uint8_t> ReadImageFile(const std::filesystem::path& path);

// Decodes Intel HEX text: data (00) and end-of-file (01) records, segment and
// linear base addresses (02, 04); start addresses (03, 05) are ignored since
// the machine always starts at 0. Gaps between data records read as 0x00.
// `name` is only used in error messages.
std::vector<std::uint8_t> DecodeIntelHex(std::string_view text, const std::filesystem::path& name);

// What the status bar says of an image read from a file, e.g.
// "Loaded doorbell.ihx: 610 bytes".
std::string LoadedText(const std::filesystem::path& path, std::size_t bytes, std::string_view verb = "Loaded");

// The file's state now; `exists` is false when it cannot be stat'ed.
FileStamp StampFile(const std::filesystem::path& path);

// The image in `path` (ReadImageFile), with its source, the source's stamp
// from before the read, and LoadedText.
FirmwareImage LoadImage(const std::filesystem::path& path);

// The built-in doorbell, or empty program memory when the build has none;
// statusText says `why` and which of the two runs.
FirmwareImage BuiltInImage(const std::string& why);

// The image vardek starts with: `requested` if given; else the fixed image
// if it exists; else BuiltInImage, whose text names the file looked for.
FirmwareImage StartupImage(const std::optional<std::filesystem::path>& requested);

}  // namespace vardek
