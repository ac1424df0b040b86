// Where the firmware's bytes are, from the files SDCC's linker writes
// beside the image: the memory summary (IMAGE.mem: the internal RAM byte
// by byte, the stack, the code used against the part's room) and the map
// (IMAGE.map: the code areas and their global symbols, for the largest
// functions).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vardek {

// What the linker put in one byte of internal RAM.
enum class RamUse : std::uint8_t { Free, RegisterBank, BitRegisters, Data, Bits, Overlay, Idata, Stack, Absolute };

const char* RamUseName(RamUse use);  // "register banks", "bit area", ..., "free"

// A run of bytes put to one use.
struct RamRegion {
    RamUse use;
    unsigned first;
    unsigned last;
};

struct CodeFunction {
    std::string name;  // as C names it: "main", "_mulint" for a library's
    std::uint16_t address;
    unsigned bytes;  // to the next global in its area: a static function after it counts with it
};

struct MemoryMap {
    std::array<RamUse, 256> ram{};          // by address; 0x80 and up only with --iram-size 256
    std::vector<RamRegion> regions;         // runs of `ram`, in address order
    unsigned stackStart = 0;                // the first byte the stack takes
    unsigned stackBytes = 0;                // as the summary counts them
    unsigned largestSpareStart = 0;
    unsigned largestSpareBytes = 0;
    std::optional<unsigned> codeBytes;      // code used, and the room given to the linker
    std::optional<unsigned> codeRoom;
    std::vector<CodeFunction> functions;    // largest first; empty without the map
    unsigned BytesOf(RamUse use) const;
};

// A summary or map that cannot be read, or not as SDCC writes it: one
// sentence naming the file and the line.
class MemoryMapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// IMAGE.mem and, when it is there, IMAGE.map. None when there is no summary
// beside the image.
std::optional<MemoryMap> ReadMemoryMap(const std::filesystem::path& image);

// The same from the files' texts (`mapText` empty for none); `memName`
// names the summary in errors.
MemoryMap ParseMemoryMap(const std::string& memText, const std::string& memName, const std::string& mapText);

}  // namespace vardek
