// The disassembler's text through SDCC's assembler and linker: sdas8051 and
// sdld, at the instruction's own address, must give back the very bytes it
// was made from. One assembler run covers every case.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/disassembler.h"
#include "core/opcode_info.h"
#include "tests/support/child_process.h"

namespace vardek {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The tools as the build found them; none when the build has no SDCC.
#if defined(SDAS8051_PROGRAM) && defined(SDLD_PROGRAM)
constexpr const char* sdas8051Program = SDAS8051_PROGRAM;
constexpr const char* sdldProgram = SDLD_PROGRAM;
#else
constexpr const char* sdas8051Program = nullptr;
constexpr const char* sdldProgram = nullptr;
#endif

// A program memory image with the start address of every instruction placed
// in it; placing two instructions over one byte is a fault of the test.
class Program {
public:
    void Place(std::uint16_t at, const Bytes& bytes) {
        starts_.push_back(at);
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            const auto address = static_cast<std::uint16_t>(at + k);
            ASSERT_FALSE(used_[address]) << "two cases over 0x" << std::hex << address;
            used_[address] = true;
            code_[address] = bytes[k];
        }
    }
    // Places bytes after the last instruction placed.
    void Append(const Bytes& bytes) {
        Place(next_, bytes);
        next_ = static_cast<std::uint16_t>(next_ + bytes.size());
    }
    void ContinueAt(std::uint16_t at) { next_ = at; }

    ProgramMemory Code() const { return ProgramMemory(code_); }
    const std::vector<std::uint16_t>& Starts() const { return starts_; }
    bool Used(std::uint16_t address) const { return used_[address]; }
    std::uint8_t At(std::uint16_t address) const { return code_[address]; }

private:
    std::array<std::uint8_t, 65536> code_{};
    std::array<bool, 65536> used_{};
    std::vector<std::uint16_t> starts_;
    std::uint16_t next_ = 0;
};

Bytes Instruction(std::uint8_t opcode, std::uint8_t op1, std::uint8_t op2) {
    Bytes bytes{opcode, op1, op2};
    bytes.resize(opcodeInfo[opcode].length);
    return bytes;
}

// Every opcode with operand bytes that reach the RAM and SFR halves of the
// direct and bit spaces, and relative offsets forward and back to the limits.
void PlaceEveryOpcode(Program& program) {
    constexpr std::uint8_t operands[][2] = {
        {0x00, 0x00}, {0x23, 0x7F}, {0x7F, 0x80}, {0x80, 0xFE}, {0x92, 0x01}, {0xD7, 0xFF}, {0xE7, 0x40}, {0xFF, 0xC0},
    };
    program.ContinueAt(0x9000);
    for (int opcode = 0; opcode < 256; ++opcode)
        for (const auto& op : operands) program.Append(Instruction(static_cast<std::uint8_t>(opcode), op[0], op[1]));
}

// Every direct address and every bit address, in each operand position.
void PlaceEveryAddress(Program& program) {
    program.ContinueAt(0xB000);
    for (int v = 0; v < 256; ++v) {
        const auto b = static_cast<std::uint8_t>(v);
        program.Append({0xE5, b});                                       // mov a,direct
        program.Append({0x85, b, static_cast<std::uint8_t>(0xFF - b)});  // mov direct,direct
        program.Append({0xB2, b});                                       // cpl bit
        program.Append({0xA0, b});                                       // orl c,/bit
        program.Append({0x20, b, static_cast<std::uint8_t>(0x80 + b)});  // jb bit,rel
    }
}

// AJMP and ACALL from the start, the middle and the last bytes of several
// 2 KiB pages: the last two places start a new page with the following
// instruction.
void PlacePageJumps(Program& program) {
    constexpr std::uint16_t pages[] = {0x0800, 0x1000, 0x1800, 0x2000, 0x2800, 0x3000, 0x3800, 0x6000, 0x6800};
    int n = 0;
    for (std::size_t p = 0; p < std::size(pages); ++p) {
        const std::uint16_t lastPlace = p % 2 ? 0x7FF : 0x7FE;
        for (std::uint16_t offset :
             {std::uint16_t{0x002}, std::uint16_t{0x3FF}, std::uint16_t{0x7FA}, std::uint16_t{0x7FC}, lastPlace}) {
            const auto opcode = static_cast<std::uint8_t>((n % 8) << 5 | (n % 2 ? 0x11 : 0x01));
            program.Place(static_cast<std::uint16_t>(pages[p] + offset), {opcode, static_cast<std::uint8_t>(n * 37)});
            ++n;
        }
    }
}

// Around the top and the bottom of program memory: branches whose target
// lies across the wrap, one that lands exactly on 0xFFFF, and a three-byte
// instruction that straddles the top.
void PlaceWrapCases(Program& program) {
    program.ContinueAt(0xFFF0);
    for (const Bytes& bytes : {Bytes{0x80, 0x7F}, Bytes{0x70, 0x0C}, Bytes{0x40, 0x09}, Bytes{0xE1, 0x23},
                               Bytes{0x02, 0x12, 0x34}, Bytes{0xF1, 0x00}, Bytes{0x80, 0x05}, Bytes{0xB4, 0x12, 0x80}})
        program.Append(bytes);
    program.ContinueAt(0x0002);  // after the straddling instruction's bytes
    for (const Bytes& bytes : {Bytes{0x60, 0x80}, Bytes{0x80, 0xFE}, Bytes{0xD8, 0x80}, Bytes{0xB4, 0x00, 0x80},
                               Bytes{0x01, 0x00}, Bytes{0x11, 0xFF}})
        program.Append(bytes);
}

// A few thousand random instructions, one after the other.
void PlaceRandomProgram(Program& program) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    program.ContinueAt(0x4321);
    for (int i = 0; i < 3000; ++i) {
        const auto opcode = static_cast<std::uint8_t>(byte(random));
        program.Append(
            Instruction(opcode, static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random))));
    }
}

// Labels for a share of the code targets, as a debug file would give them.
class Labels {
public:
    SymbolLookup Lookup() {
        return [this](std::uint16_t address) -> std::optional<std::string> {
            if (address % 5 != 0) return std::nullopt;
            std::ostringstream name;
            name << "L" << std::hex << address;
            defined_[name.str()] = address;
            return name.str();
        };
    }
    const std::map<std::string, std::uint16_t>& Defined() const { return defined_; }

private:
    std::map<std::string, std::uint16_t> defined_;
};

// Intel HEX records to the bytes they write, addresses taken modulo 64 KiB
// as the machine's program memory takes them. Fails the test on a
// malformed record or a byte written twice.
std::map<std::uint16_t, std::uint8_t> ReadIntelHex(const fs::path& path) {
    std::map<std::uint16_t, std::uint8_t> written;
    std::ifstream in(path);
    std::string line;
    std::uint32_t base = 0;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        EXPECT_EQ(line[0], ':') << line;
        Bytes record;
        for (std::size_t i = 1; i + 1 < line.size(); i += 2)
            record.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
        std::uint8_t sum = 0;
        for (std::uint8_t b : record) sum = static_cast<std::uint8_t>(sum + b);
        if (record.size() < 5 || record.size() != record[0] + 5u || sum != 0) {
            ADD_FAILURE() << "bad record " << line;
            continue;
        }
        const std::uint32_t offset = record[1] << 8 | record[2];
        switch (record[3]) {
        case 0x00:
            for (std::size_t k = 0; k < record[0]; ++k) {
                const auto address = static_cast<std::uint16_t>(base + offset + k);
                EXPECT_TRUE(written.emplace(address, record[4 + k]).second) << "0x" << std::hex << address << " twice";
            }
            break;
        case 0x04:
            base = static_cast<std::uint32_t>(record[4] << 8 | record[5]) << 16;
            break;
        default:
            break;
        }
    }
    return written;
}

// A tool run in `dir`, its standard error joined to its output.
test_support::Outcome RunTool(const fs::path& dir, std::vector<std::string> args) {
    test_support::Command command(std::move(args));
    command.folder = dir;
    command.joinOutput = true;
    return test_support::Run(std::move(command));
}

class DisassemblerRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sdas8051Program || !sdldProgram)
            GTEST_SKIP() << "sdas8051 or sdld was not found when this build was configured (package sdcc)";
        std::string pattern = (fs::temp_directory_path() / "disasm-round-trip-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (dir_.empty()) return;
        if (HasFailure())
            std::cout << "The round trip's files are kept in " << dir_.string() << "\n";
        else
            fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(DisassemblerRoundTrip, SdasAndSdldGiveBackEveryInstructionsBytes) {
    Program program;
    PlaceEveryOpcode(program);
    PlaceEveryAddress(program);
    PlacePageJumps(program);
    PlaceWrapCases(program);
    PlaceRandomProgram(program);
    if (HasFatalFailure()) return;

    Labels labels;
    const SymbolLookup lookup = labels.Lookup();
    std::ostringstream body;
    std::map<int, std::string> lineCase;             // body line number -> its listing line
    std::map<std::uint16_t, std::string> listingAt;  // instruction start -> its listing line
    int line = 0;
    for (std::uint16_t at : program.Starts()) {
        const DisassembledInstruction d = Disassemble(program.Code(), at, lookup);
        ASSERT_EQ(d.length, opcodeInfo[program.At(at)].length);
        body << "        .org 0x" << std::hex << at << "\n        " << d.text << "\n";
        line += 2;
        lineCase[line] = listingAt[at] = ListingLine(d);
    }
    // The listing line of the instruction that holds a byte.
    const auto holder = [&](std::uint16_t address) {
        auto it = listingAt.upper_bound(address);
        return it == listingAt.begin() ? std::string("?") : std::prev(it)->second;
    };

    std::ofstream source(dir_ / "round_trip.asm");
    source << "        .area   ROUNDTRIP (ABS,CODE)\n";
    for (const auto& [name, address] : labels.Defined()) source << name << " = 0x" << std::hex << address << "\n";
    const int headerLines = 1 + static_cast<int>(labels.Defined().size());
    source << body.str();
    source.close();

    const test_support::Outcome assembled =
        RunTool(dir_, {sdas8051Program, "-plosff", "-o", "round_trip.rel", "round_trip.asm"});
    if (assembled.exitStatus != 0) {
        std::ostringstream failing;
        const std::regex errorLine(R"(round_trip\.asm:(\d+):)");
        for (std::sregex_iterator it(assembled.out.begin(), assembled.out.end(), errorLine), end; it != end;
             ++it) {
            const int bodyLine = std::stoi((*it)[1]) - headerLines;
            failing << "  " << lineCase[bodyLine] << "\n";
        }
        FAIL() << "sdas8051 rejected the text:\n" << assembled.out << "from\n" << failing.str();
    }
    const test_support::Outcome linked = RunTool(dir_, {sdldProgram, "-n", "-i", "round_trip.ihx", "round_trip.rel"});
    ASSERT_EQ(linked.exitStatus, 0) << "sdld: " << linked.out;

    const auto written = ReadIntelHex(dir_ / "round_trip.ihx");
    for (int a = 0; a < 65536; ++a) {
        const auto address = static_cast<std::uint16_t>(a);
        const auto it = written.find(address);
        if (!program.Used(address)) {
            EXPECT_EQ(it, written.end()) << "a byte at 0x" << std::hex << a << ", where no instruction was";
        } else if (it == written.end()) {
            ADD_FAILURE() << "nothing assembled at 0x" << std::hex << a << " in " << holder(address);
        } else {
            EXPECT_EQ(it->second, program.At(address)) << "at 0x" << std::hex << a << " in " << holder(address);
        }
    }
    EXPECT_FALSE(labels.Defined().empty());
}

}  // namespace

}  // namespace vardek
