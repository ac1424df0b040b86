#include "host/debugger/memory_map.h"

#include <algorithm>
#include <charconv>
#include <regex>
#include <sstream>

#include "host/files/bounded_file.h"

namespace vardek {

namespace {

// Far more than a 64 KiB program's map.
constexpr std::size_t maxLinkerFileBytes = 16 << 20;

[[noreturn]] void Fail(const std::string& file, unsigned line, const std::string& problem) {
    throw MemoryMapError("The linker file " + file + " line " + std::to_string(line) + " " + problem + ".");
}

std::optional<unsigned> Number(const std::string& text, int base) {
    unsigned value = 0;
    const char* begin = text.data();
    if (base == 16 && text.starts_with("0x")) begin += 2;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The letters of the summary's legend: "0-3:Reg Banks, T:Bit regs, a-z:Data,
// B:Bits, Q:Overlay, I:iData, S:Stack, A:Absolute".
std::optional<RamUse> UseOfCell(char cell) {
    if (cell == ' ') return RamUse::Free;
    if (cell >= '0' && cell <= '3') return RamUse::RegisterBank;
    if (cell >= 'a' && cell <= 'z') return RamUse::Data;
    switch (cell) {
    case 'T': return RamUse::BitRegisters;
    case 'B': return RamUse::Bits;
    case 'Q': return RamUse::Overlay;
    case 'I': return RamUse::Idata;
    case 'S': return RamUse::Stack;
    case 'A': return RamUse::Absolute;
    default: return std::nullopt;
    }
}

void ReadRamRow(const std::smatch& row, const std::string& file, unsigned lineNumber, MemoryMap& map) {
    const unsigned base = *Number(row[1], 16);
    const std::string cells = row[2];
    for (unsigned k = 0; k < 16; ++k) {
        const auto use = UseOfCell(cells[2 * k + 1]);
        if (!use) Fail(file, lineNumber, "has a byte marked '" + std::string(1, cells[2 * k + 1]) + "', which SDCC does not write");
        map.ram[base + k] = *use;
    }
}

void ParseSummary(const std::string& text, const std::string& file, MemoryMap& map) {
    static const std::regex row(R"(^0x([0-9a-f]0):((?:\|.){16})\|\s*$)");
    static const std::regex stack(R"(^Stack starts at: 0x([0-9a-fA-F]+) .* with (\d+) bytes? available)");
    static const std::regex spare(R"(^The largest spare internal RAM space starts at 0x([0-9a-fA-F]+) with (\d+) bytes? available)");
    static const std::regex rom(R"(^\s*ROM/EPROM/FLASH\s+0x[0-9a-fA-F]+\s+0x[0-9a-fA-F]+\s+(\d+)\s+(\d+)\s*$)");
    std::istringstream lines(text);
    std::string line;
    unsigned rows = 0;
    bool sawStack = false;
    for (unsigned number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::smatch match;
        if (std::regex_match(line, match, row)) {
            ReadRamRow(match, file, number, map);
            ++rows;
        } else if (std::regex_search(line, match, stack)) {
            map.stackStart = *Number(match[1], 16);
            map.stackBytes = *Number(match[2], 10);
            sawStack = true;
        } else if (std::regex_search(line, match, spare)) {
            map.largestSpareStart = *Number(match[1], 16);
            map.largestSpareBytes = *Number(match[2], 10);
        } else if (std::regex_match(line, match, rom)) {
            map.codeBytes = Number(match[1], 10);
            map.codeRoom = Number(match[2], 10);
        }
    }
    if (rows != 16) Fail(file, 1, "is not SDCC's memory summary: its internal RAM has " + std::to_string(rows) + " rows of 16, not 16");
    if (!sawStack) Fail(file, 1, "does not say where the stack starts");
}

void JoinRegions(MemoryMap& map) {
    for (unsigned address = 0; address < map.ram.size(); ++address) {
        if (!map.regions.empty() && map.regions.back().use == map.ram[address] && map.regions.back().last + 1 == address) {
            map.regions.back().last = address;
        } else {
            map.regions.push_back({map.ram[address], address, address});
        }
    }
}

// The map's areas with the CODE attribute, and the globals listed under
// each as "C:   0000007D  _ToneEdge   module".
void ParseFunctions(const std::string& text, MemoryMap& map) {
    static const std::regex area(R"(^(\S+)\s+([0-9A-Fa-f]{8})\s+([0-9A-Fa-f]{8}) =\s+\d+\. bytes \(([^)]*)\))");
    static const std::regex symbol(R"(^C:\s+([0-9A-Fa-f]{8})\s+(\S+))");
    std::istringstream lines(text);
    std::string line;
    bool inCode = false;
    unsigned areaEnd = 0;
    std::vector<std::pair<unsigned, std::string>> symbols;
    const auto closeArea = [&] {
        std::sort(symbols.begin(), symbols.end());
        for (std::size_t k = 0; k < symbols.size(); ++k) {
            if (k > 0 && symbols[k].first == symbols[k - 1].first) continue;
            std::size_t next = k + 1;
            while (next < symbols.size() && symbols[next].first == symbols[k].first) ++next;
            const unsigned end = next < symbols.size() ? symbols[next].first : areaEnd;
            const std::string& name = symbols[k].second;
            map.functions.push_back({name.substr(name.starts_with('_') ? 1 : 0),
                                     static_cast<std::uint16_t>(symbols[k].first), end - symbols[k].first});
        }
        symbols.clear();
    };
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_search(line, match, area)) {
            if (inCode) closeArea();
            inCode = match[1] == "CSEG" && std::string(match[4]).find("CODE") != std::string::npos;
            areaEnd = *Number(match[2], 16) + *Number(match[3], 16);
        } else if (inCode && std::regex_search(line, match, symbol)) {
            const unsigned address = *Number(match[1], 16);
            if (address < areaEnd) symbols.emplace_back(address, match[2]);
        }
    }
    if (inCode) closeArea();
    std::stable_sort(map.functions.begin(), map.functions.end(),
                     [](const CodeFunction& a, const CodeFunction& b) { return a.bytes > b.bytes; });
}

std::optional<std::string> ReadIfThere(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return std::nullopt;
    try {
        return ReadBoundedFile(path, maxLinkerFileBytes, "is larger than a linker file can be (16 MiB)");
    } catch (const FileReadError& problem) {
        throw MemoryMapError("The linker file " + path.string() + " " + problem.what() + ".");
    }
}

}  // namespace

const char* RamUseName(RamUse use) {
    switch (use) {
    case RamUse::Free: return "free";
    case RamUse::RegisterBank: return "register banks";
    case RamUse::BitRegisters: return "bit registers";
    case RamUse::Data: return "data";
    case RamUse::Bits: return "bit area";
    case RamUse::Overlay: return "overlay";
    case RamUse::Idata: return "idata";
    case RamUse::Stack: return "stack";
    case RamUse::Absolute: return "absolute";
    }
    return "?";
}

unsigned MemoryMap::BytesOf(RamUse use) const {
    return static_cast<unsigned>(std::count(ram.begin(), ram.end(), use));
}

MemoryMap ParseMemoryMap(const std::string& memText, const std::string& memName, const std::string& mapText) {
    MemoryMap map;
    ParseSummary(memText, memName, map);
    JoinRegions(map);
    if (!mapText.empty()) ParseFunctions(mapText, map);
    return map;
}

std::optional<MemoryMap> ReadMemoryMap(const std::filesystem::path& image) {
    std::filesystem::path mem = image;
    std::filesystem::path mapFile = image;
    mem.replace_extension(".mem");
    mapFile.replace_extension(".map");
    const auto memText = ReadIfThere(mem);
    if (!memText) return std::nullopt;
    const std::string mapText = ReadIfThere(mapFile).value_or("");
    return ParseMemoryMap(*memText, mem.string(), mapText);
}

}  // namespace vardek
