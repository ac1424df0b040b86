// Machine cycles of every opcode on the real part, written out here by cycle
// count from the instruction set's table, apart from the core's own table,
// so that a slip in either shows.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "core/opcode_info.h"

namespace vardek {

namespace {

std::vector<int> Range(int first, int last) {
    std::vector<int> ops;
    for (int op = first; op <= last; ++op) ops.push_back(op);
    return ops;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const std::vector<int> fourCycleOpcodes = {0x84 /* DIV AB */, 0xA4 /* MUL AB */};

const std::vector<int> twoCycleOpcodes = Join({
    {0x01, 0x21, 0x41, 0x61, 0x81, 0xA1, 0xC1, 0xE1},  // AJMP
    {0x11, 0x31, 0x51, 0x71, 0x91, 0xB1, 0xD1, 0xF1},  // ACALL
    {0x02, 0x12, 0x22, 0x32},                          // LJMP, LCALL, RET, RETI
    {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80},  // JBC, JB, JNB, JC, JNC, JZ, JNZ, SJMP
    {0x73},                                            // JMP @A+DPTR
    Range(0xB4, 0xBF),                                 // CJNE
    {0xD5},
    Range(0xD8, 0xDF),         // DJNZ
    {0x43, 0x53, 0x63},        // ORL, ANL, XRL direct,#data
    {0x72, 0x82, 0xA0, 0xB0},  // ORL, ANL C,bit and C,/bit
    {0x92},                    // MOV bit,C
    {0x75, 0x85, 0x86, 0x87},
    Range(0x88, 0x8F),  // MOV direct,#data / direct / @Ri / Rn
    {0xA6, 0xA7},
    Range(0xA8, 0xAF),                     // MOV @Ri,direct and Rn,direct
    {0x90, 0xA3},                          // MOV DPTR,#data16; INC DPTR
    {0x83, 0x93},                          // MOVC
    {0xE0, 0xE2, 0xE3, 0xF0, 0xF2, 0xF3},  // MOVX
    {0xC0, 0xD0},                          // PUSH, POP
});

const std::vector<int> oneCycleOpcodes = Join({
    {0x00, 0xA5},  // NOP, and the reserved byte that runs as one
    {0x04, 0x05, 0x06, 0x07},
    Range(0x08, 0x0F),  // INC
    {0x14, 0x15, 0x16, 0x17},
    Range(0x18, 0x1F),  // DEC
    Range(0x24, 0x2F),
    Range(0x34, 0x3F),
    Range(0x94, 0x9F),  // ADD, ADDC, SUBB
    {0x42},
    Range(0x44, 0x4F),  // ORL
    {0x52},
    Range(0x54, 0x5F),  // ANL
    {0x62},
    Range(0x64, 0x6F),                                 // XRL
    {0x03, 0x13, 0x23, 0x33, 0xC4, 0xD4, 0xE4, 0xF4},  // RR RRC RL RLC SWAP DA CLR CPL on A
    {0xA2, 0xB2, 0xB3, 0xC2, 0xC3, 0xD2, 0xD3},        // MOV C,bit; CPL, CLR, SETB
    {0x74, 0x76, 0x77},
    Range(0x78, 0x7F),  // MOV A / @Ri / Rn, #data
    Range(0xE5, 0xEF),
    {0xF5, 0xF6, 0xF7},
    Range(0xF8, 0xFF),  // MOV A,src and dst,A
    Range(0xC5, 0xCF),
    {0xD6, 0xD7},  // XCH, XCHD
});

TEST(OpcodeInfo, MachineCyclesOfEveryOpcode) {
    std::array<int, 256> listed{};
    for (auto [cycles, opcodes] :
         {std::pair{1, &oneCycleOpcodes}, std::pair{2, &twoCycleOpcodes}, std::pair{4, &fourCycleOpcodes}}) {
        for (int op : *opcodes) {
            ++listed[op];
            EXPECT_EQ(opcodeInfo[op].cycles, cycles)
                << InstructionNotation(static_cast<std::uint8_t>(op)) << " (0x" << std::hex << op << ")";
        }
    }
    for (int op = 0; op < 256; ++op) EXPECT_EQ(listed[op], 1) << "opcode 0x" << std::hex << op << " listed";
}

// LCALL/LJMP name the whole address; ACALL/AJMP eleven bits in the 2 KiB page
// of the next instruction, which differs from their own at a page's end.
TEST(OpcodeInfo, FarBranchTargets) {
    struct Case {
        std::uint16_t pc;
        std::array<std::uint8_t, 3> bytes;
        std::optional<std::uint16_t> target;
    };
    const Case cases[] = {
        {0x0100, {0x12, 0x12, 0x34}, 0x1234},  // LCALL
        {0x0100, {0x02, 0xAB, 0xCD}, 0xABCD},  // LJMP
        {0x0100, {0xB1, 0x22, 0x00}, 0x0522},  // ACALL page 0, 101 -> 0x5xx
        {0x0100, {0x61, 0x10, 0x00}, 0x0310},  // AJMP
        {0x07FE, {0x11, 0x05, 0x00}, 0x0805},  // ACALL at a page's end: the next page
        {0xFFFE, {0x12, 0x40, 0x00}, 0x4000},  // LCALL wrapping past 0xFFFF
        {0x0100, {0x80, 0xFE, 0x00}, std::nullopt},  // SJMP stays inside
    };
    for (const Case& each : cases) {
        std::vector<std::uint8_t> code(65536, 0);
        for (unsigned i = 0; i < each.bytes.size(); ++i) code[(each.pc + i) & 0xFFFF] = each.bytes[i];
        EXPECT_EQ(FarBranchTarget(code.data(), each.pc), each.target) << std::hex << each.pc;
    }
}

}  // namespace

}  // namespace vardek
