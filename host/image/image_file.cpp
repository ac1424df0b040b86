#include "host/image/image_file.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <cstdlib>
#include <string>

#include "host/files/bounded_file.h"
#include "host/image/builtin_firmware.h"
#include "host/text/hex_text.h"

namespace vardek {

namespace {

namespace fs = std::filesystem;

// An Intel HEX file of full program memory is under 200 KiB; anything far
// beyond that is not one.
constexpr std::size_t maxHexFileBytes = 16u << 20;

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

[[noreturn]] void Fail(const fs::path& path, const std::string& problem) {
    throw ImageFileError("The firmware image " + Quoted(path) + " " + problem + ".");
}

[[noreturn]] void FailAtLine(const fs::path& path, std::size_t line, const std::string& problem) {
    Fail(path, "is malformed at line " + std::to_string(line) + ": " + problem);
}

fs::path HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) return user->pw_dir;
    return ".";
}

bool IsIntelHexName(const fs::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".ihx" || extension == ".hex";
}

// The whole file, which must be a regular file of at most sizeLimit bytes.
std::string ReadWholeFile(const fs::path& path, std::size_t sizeLimit, const std::string& limitProblem) {
    try {
        return ReadBoundedFile(path, sizeLimit, limitProblem);
    } catch (const FileReadError& error) {
        Fail(path, error.what());
    }
}

// Intel HEX files are written in upper-case hex, and so are the messages about them.
std::string Hex(std::uint64_t value, int digits) { return HexText(value, digits, HexCase::Upper); }

// One record of a line: ":" count(1) address(2) type(1) data(count) checksum(1).
struct HexRecord {
    std::uint8_t type;
    std::uint16_t address;
    std::vector<std::uint8_t> data;
};

HexRecord DecodeRecord(std::string_view line, const fs::path& name, std::size_t lineNumber) {
    if (line.front() != ':') FailAtLine(name, lineNumber, "a record must start with ':'");
    const std::string_view digits = line.substr(1);
    if (digits.size() % 2 != 0) FailAtLine(name, lineNumber, "the record has an odd number of hex digits");
    std::vector<std::uint8_t> bytes(digits.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::string pair(digits.substr(2 * i, 2));
        const std::optional<std::uint64_t> byte = ParseHexDigits(pair);
        if (!byte) FailAtLine(name, lineNumber, "'" + pair + "' is not a hexadecimal byte");
        bytes[i] = static_cast<std::uint8_t>(*byte);
    }
    if (bytes.size() < 5) FailAtLine(name, lineNumber, "the record is too short");
    const std::size_t count = bytes[0];
    if (bytes.size() != count + 5) {
        FailAtLine(name, lineNumber,
                   "the record's byte count says " + std::to_string(count) + " data bytes but it holds " +
                       std::to_string(bytes.size() - 5));
    }
    unsigned sum = 0;
    for (std::uint8_t byte : bytes) sum += byte;
    if (sum % 256 != 0) {
        const unsigned expected = (bytes.back() - sum) & 0xFF;
        FailAtLine(name, lineNumber, "bad checksum " + Hex(bytes.back(), 2) + ", expected " + Hex(expected, 2));
    }
    return {bytes[3], static_cast<std::uint16_t>(bytes[1] << 8 | bytes[2]),
            std::vector<std::uint8_t>(bytes.begin() + 4, bytes.end() - 1)};
}

// Wide enough that base + address + count cannot wrap: the highest linear
// base, 0xFFFF0000, plus 0xFFFF plus 255 bytes still fits.
using HexAddress = std::uint64_t;

HexAddress BaseAddress(const HexRecord& record, const fs::path& name, std::size_t lineNumber) {
    if (record.data.size() != 2) FailAtLine(name, lineNumber, "a base address record needs 2 data bytes");
    const HexAddress value = static_cast<HexAddress>(record.data[0] << 8 | record.data[1]);
    return record.type == 0x02 ? value << 4 : value << 16;
}

std::string_view TrimmedLine(std::string_view line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

std::int64_t Nanoseconds(const timespec& time) { return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

}  // namespace

std::vector<std::uint8_t> DecodeIntelHex(std::string_view text, const fs::path& name) {
    std::vector<std::uint8_t> image;
    HexAddress base = 0;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = TrimmedLine(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (line.empty()) continue;

        const HexRecord record = DecodeRecord(line, name, lineNumber);
        switch (record.type) {
        case 0x00: {
            if (record.data.empty()) break;  // places nothing, wherever it points
            const HexAddress start = base + record.address;
            const HexAddress stop = start + record.data.size();
            if (stop > programMemoryBytes) {
                Fail(name, "is too large: line " + std::to_string(lineNumber) + " puts data at " + Hex(stop - 1, 5) +
                               ", beyond the 64 KiB of program memory");
            }
            if (image.size() < stop) image.resize(static_cast<std::size_t>(stop), 0x00);
            std::copy(record.data.begin(), record.data.end(), image.begin() + static_cast<std::ptrdiff_t>(start));
            break;
        }
        case 0x01:
            return image;
        case 0x02:
        case 0x04:
            base = BaseAddress(record, name, lineNumber);
            break;
        case 0x03:
        case 0x05:
            break;
        default:
            FailAtLine(name, lineNumber, "unknown record type " + Hex(record.type, 2));
        }
    }
    Fail(name, "is malformed: it ends without an end-of-file record, so it may be cut short");
}

// The drive root of the original machine maps to the home directory.
fs::path FixedImagePath() { return HomeDirectory() / "i8051" / "C51" / "HEX" / "I892051.TSK"; }

std::vector<std::uint8_t> ReadImageFile(const fs::path& path) {
    if (IsIntelHexName(path)) {
        return DecodeIntelHex(ReadWholeFile(path, maxHexFileBytes, "is too large for an Intel HEX file"), path);
    }
    const std::string bytes = ReadWholeFile(path, programMemoryBytes, "is too large for the 64 KiB of program memory");
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::string LoadedText(const fs::path& path, std::size_t bytes, std::string_view verb) {
    return std::string(verb) + " " + path.filename().string() + ": " + std::to_string(bytes) + " bytes";
}

FileStamp StampFile(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return {};
    return {true,
            static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size),
            Nanoseconds(status.st_mtim),
            Nanoseconds(status.st_ctim)};
}

FirmwareImage LoadImage(const fs::path& path) {
    FirmwareImage image;
    image.sourceStamp = StampFile(path);
    image.bytes = ReadImageFile(path);
    image.statusText = LoadedText(path, image.bytes.size());
    image.source = path;
    return image;
}

FirmwareImage BuiltInImage(const std::string& why) {
    const std::span<const std::uint8_t> builtIn = BuiltInFirmwareImage();
    FirmwareImage image;
    image.bytes.assign(builtIn.begin(), builtIn.end());
    image.statusText = why + (builtIn.empty() ? ": program memory is empty" : ": running the built-in doorbell");
    return image;
}

FirmwareImage StartupImage(const std::optional<fs::path>& requested) {
    if (requested) return LoadImage(*requested);
    const fs::path fixed = FixedImagePath();
    std::error_code error;
    if (fs::exists(fixed, error) || error) return LoadImage(fixed);
    return BuiltInImage("No firmware at " + fixed.string());
}

}  // namespace vardek
