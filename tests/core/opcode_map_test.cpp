// The whole opcode map: the handlers against the opcode information table
// (every opcode moves pc by the table's length, each is the instruction the
// table names) and which handler serves each slot.
#include <array>

#include "tests/core/core_fixture.h"
#include "core/opcode_info.h"

namespace vardek {

namespace coretest {
namespace {

enum class Flow {
    Plain,        // never transfers control: pc moves by the length
    Conditional,  // a branch, set up below so that it falls through
    Transfer,     // jumps, calls and returns: see the program flow tests
};

// Operand bytes placed after every opcode of the table.
constexpr std::uint8_t kOp1 = 0x30;  // a RAM byte, or bit 0 of iram[0x26]
constexpr std::uint8_t kOp2 = 0x40;  // a forward offset a taken branch would show

void SetAllRegisters(std::uint8_t value) {
    for (int n = 0; n < 8; ++n) machine.iram[n] = value;
}

struct MapRow {
    const char* name;
    std::vector<int> opcodes;
    Flow flow = Flow::Plain;
    void (*fallThrough)() = nullptr;  // makes a conditional branch not taken
};

std::vector<int> Span(int first, int last) {
    std::vector<int> ops;
    for (int op = first; op <= last; ++op) ops.push_back(op);
    return ops;
}

// The eight opcodes of AJMP or ACALL: one per value of address bits 10-8.
std::vector<int> EveryPage(int first) {
    std::vector<int> ops;
    for (int op = first; op < 256; op += 0x20) ops.push_back(op);
    return ops;
}

const std::vector<MapRow>& Map() {
    static const std::vector<MapRow> rows = {
        {"NOP", {0x00}},
        {"AJMP addr11", EveryPage(0x01), Flow::Transfer},
        {"LJMP addr16", {0x02}, Flow::Transfer},
        {"RR A", {0x03}},
        {"INC A", {0x04}},
        {"INC direct", {0x05}},
        {"INC @Ri", Span(0x06, 0x07)},
        {"INC Rn", Span(0x08, 0x0F)},
        {"JBC bit,rel", {0x10}, Flow::Conditional, [] { machine.iram[0x26] = 0x00; }},
        {"ACALL addr11", EveryPage(0x11), Flow::Transfer},
        {"LCALL addr16", {0x12}, Flow::Transfer},
        {"RRC A", {0x13}},
        {"DEC A", {0x14}},
        {"DEC direct", {0x15}},
        {"DEC @Ri", Span(0x16, 0x17)},
        {"DEC Rn", Span(0x18, 0x1F)},
        {"JB bit,rel", {0x20}, Flow::Conditional, [] { machine.iram[0x26] = 0x00; }},
        {"RET", {0x22}, Flow::Transfer},
        {"RL A", {0x23}},
        {"ADD A,#data", {0x24}},
        {"ADD A,direct", {0x25}},
        {"ADD A,@Ri", Span(0x26, 0x27)},
        {"ADD A,Rn", Span(0x28, 0x2F)},
        {"JNB bit,rel", {0x30}, Flow::Conditional, [] { machine.iram[0x26] = 0x01; }},
        {"RETI", {0x32}, Flow::Transfer},
        {"RLC A", {0x33}},
        {"ADDC A,#data", {0x34}},
        {"ADDC A,direct", {0x35}},
        {"ADDC A,@Ri", Span(0x36, 0x37)},
        {"ADDC A,Rn", Span(0x38, 0x3F)},
        {"JC rel", {0x40}, Flow::Conditional, [] { machine.iram[sfr::PSW] = 0x00; }},
        {"ORL direct,A", {0x42}},
        {"ORL direct,#data", {0x43}},
        {"ORL A,#data", {0x44}},
        {"ORL A,direct", {0x45}},
        {"ORL A,@Ri", Span(0x46, 0x47)},
        {"ORL A,Rn", Span(0x48, 0x4F)},
        {"JNC rel", {0x50}, Flow::Conditional, [] { machine.iram[sfr::PSW] = psw::CY; }},
        {"ANL direct,A", {0x52}},
        {"ANL direct,#data", {0x53}},
        {"ANL A,#data", {0x54}},
        {"ANL A,direct", {0x55}},
        {"ANL A,@Ri", Span(0x56, 0x57)},
        {"ANL A,Rn", Span(0x58, 0x5F)},
        {"JZ rel", {0x60}, Flow::Conditional, [] { machine.iram[sfr::ACC] = 0x01; }},
        {"XRL direct,A", {0x62}},
        {"XRL direct,#data", {0x63}},
        {"XRL A,#data", {0x64}},
        {"XRL A,direct", {0x65}},
        {"XRL A,@Ri", Span(0x66, 0x67)},
        {"XRL A,Rn", Span(0x68, 0x6F)},
        {"JNZ rel", {0x70}, Flow::Conditional, [] { machine.iram[sfr::ACC] = 0x00; }},
        {"ORL C,bit", {0x72}},
        {"JMP @A+DPTR", {0x73}, Flow::Transfer},
        {"MOV A,#data", {0x74}},
        {"MOV direct,#data", {0x75}},
        {"MOV @Ri,#data", Span(0x76, 0x77)},
        {"MOV Rn,#data", Span(0x78, 0x7F)},
        {"SJMP rel", {0x80}, Flow::Transfer},
        {"ANL C,bit", {0x82}},
        {"MOVC A,@A+PC", {0x83}},
        {"DIV AB", {0x84}},
        {"MOV direct,direct", {0x85}},
        {"MOV direct,@Ri", Span(0x86, 0x87)},
        {"MOV direct,Rn", Span(0x88, 0x8F)},
        {"MOV DPTR,#data16", {0x90}},
        {"MOV bit,C", {0x92}},
        {"MOVC A,@A+DPTR", {0x93}},
        {"SUBB A,#data", {0x94}},
        {"SUBB A,direct", {0x95}},
        {"SUBB A,@Ri", Span(0x96, 0x97)},
        {"SUBB A,Rn", Span(0x98, 0x9F)},
        {"ORL C,/bit", {0xA0}},
        {"MOV C,bit", {0xA2}},
        {"INC DPTR", {0xA3}},
        {"MUL AB", {0xA4}},
        {"reserved", {0xA5}},
        {"MOV @Ri,direct", Span(0xA6, 0xA7)},
        {"MOV Rn,direct", Span(0xA8, 0xAF)},
        {"ANL C,/bit", {0xB0}},
        {"CPL bit", {0xB2}},
        {"CPL C", {0xB3}},
        {"CJNE A,#data,rel", {0xB4}, Flow::Conditional, [] { machine.iram[sfr::ACC] = kOp1; }},
        {"CJNE A,direct,rel", {0xB5}, Flow::Conditional, [] { machine.iram[sfr::ACC] = machine.iram[kOp1] = 0x77; }},
        {"CJNE @Ri,#data,rel", Span(0xB6, 0xB7), Flow::Conditional,
         [] {
             machine.iram[0] = machine.iram[1] = 0x50;
             machine.iram[0x50] = kOp1;
         }},
        {"CJNE Rn,#data,rel", Span(0xB8, 0xBF), Flow::Conditional, [] { SetAllRegisters(kOp1); }},
        {"PUSH direct", {0xC0}},
        {"CLR bit", {0xC2}},
        {"CLR C", {0xC3}},
        {"SWAP A", {0xC4}},
        {"XCH A,direct", {0xC5}},
        {"XCH A,@Ri", Span(0xC6, 0xC7)},
        {"XCH A,Rn", Span(0xC8, 0xCF)},
        {"POP direct", {0xD0}},
        {"SETB bit", {0xD2}},
        {"SETB C", {0xD3}},
        {"DA A", {0xD4}},
        {"DJNZ direct,rel", {0xD5}, Flow::Conditional, [] { machine.iram[kOp1] = 1; }},
        {"XCHD A,@Ri", Span(0xD6, 0xD7)},
        {"DJNZ Rn,rel", Span(0xD8, 0xDF), Flow::Conditional, [] { SetAllRegisters(1); }},
        {"MOVX A,@DPTR", {0xE0}},
        {"MOVX A,@Ri", Span(0xE2, 0xE3)},
        {"CLR A", {0xE4}},
        {"MOV A,direct", {0xE5}},
        {"MOV A,@Ri", Span(0xE6, 0xE7)},
        {"MOV A,Rn", Span(0xE8, 0xEF)},
        {"MOVX @DPTR,A", {0xF0}},
        {"MOVX @Ri,A", Span(0xF2, 0xF3)},
        {"CPL A", {0xF4}},
        {"MOV direct,A", {0xF5}},
        {"MOV @Ri,A", Span(0xF6, 0xF7)},
        {"MOV Rn,A", Span(0xF8, 0xFF)},
    };
    return rows;
}

// The row of each opcode; null where the table above has a hole.
std::array<const MapRow*, 256> RowsByOpcode() {
    std::array<const MapRow*, 256> byOpcode{};
    for (const MapRow& row : Map())
        for (int op : row.opcodes) byOpcode[op] = &row;
    return byOpcode;
}

class OpcodeMapTest : public CoreTest {};

TEST_F(OpcodeMapTest, TheTableNamesEveryOpcodeOnce) {
    std::array<int, 256> seen{};
    for (const MapRow& row : Map())
        for (int op : row.opcodes) ++seen[op];
    for (int op = 0; op < 256; ++op) EXPECT_EQ(seen[op], 1) << "opcode 0x" << std::hex << op;
}

// The handlers below are checked against the table's lengths, so the table
// must describe the same instruction as the handler in each slot.
TEST_F(OpcodeMapTest, TheInformationTableNamesTheInstructionOfEverySlot) {
    const auto rows = RowsByOpcode();
    for (int op = 0; op < 256; ++op)
        EXPECT_EQ(InstructionNotation(static_cast<std::uint8_t>(op)), rows[op]->name) << "opcode 0x" << std::hex << op;
}

// Every opcode that does not transfer control, and every conditional branch
// that falls through, leaves pc at the following instruction, also when the
// instruction straddles the top of program memory.
TEST_F(OpcodeMapTest, PcMovesByTheLengthOfEveryOpcode) {
    const auto rows = RowsByOpcode();
    for (int op = 0; op < 256; ++op) {
        const MapRow& row = *rows[op];
        if (row.flow == Flow::Transfer) continue;
        for (std::uint16_t at : {0x1000, 0xFFFE, 0xFFFF}) {
            ResetMachine();
            if (row.fallThrough) row.fallThrough();
            Place(at, {static_cast<std::uint8_t>(op), kOp1, kOp2});
            machine.pc = at;
            ExecuteInstruction();
            EXPECT_EQ(machine.pc, static_cast<std::uint16_t>(at + opcodeInfo[op].length))
                << row.name << " (0x" << std::hex << op << ") at 0x" << at;
        }
    }
}

TEST_F(OpcodeMapTest, EachFamilySharesOneHandlerAndOnlyTheReservedOpcodeRunsAsNop) {
    const OpcodeHandler nop = machine.opcodes[0x00];
    const auto rows = RowsByOpcode();
    ASSERT_NE(nop, nullptr);
    for (const MapRow& row : Map()) {
        for (int op : row.opcodes) {
            EXPECT_EQ(machine.opcodes[op], machine.opcodes[row.opcodes.front()])
                << row.name << ": 0x" << std::hex << op;
        }
    }
    for (int op = 0x01; op < 256; ++op) {
        if (op == 0xA5) {
            EXPECT_EQ(machine.opcodes[op], nop) << "0xA5";
        } else {
            EXPECT_NE(machine.opcodes[op], nop) << rows[op]->name << " 0x" << std::hex << op;
        }
    }
}

TEST_F(OpcodeMapTest, NopAndTheReservedOpcodeOnlyAdvancePc) {
    CheckAll({
        {.name = "NOP", .bytes = {0x00}, .before = {{sfr::ACC, 0x5A}}},
        {.name = "0xA5", .bytes = {0xA5}, .before = {{sfr::ACC, 0x5A}, {sfr::SP, 0x30}}},
        {.name = "NOP at 0xFFFF", .bytes = {0x00}, .at = 0xFFFF, .pcAfter = 0x0000},
        {.name = "0xA5 at 0xFFFF", .bytes = {0xA5}, .at = 0xFFFF, .pcAfter = 0x0000},
    });
}

// An instruction that straddles the top of program memory takes its
// remaining bytes from address 0x0000 on.
TEST_F(OpcodeMapTest, OperandsAcrossTheTopOfMemoryComeFromAddressZero) {
    CheckAll({
        {.name = "MOV A,#data at 0xFFFF", .bytes = {0x74, 0x5A}, .after = {{sfr::ACC, 0x5A}}, .at = 0xFFFF},
        {.name = "MOV direct,#data at 0xFFFF", .bytes = {0x75, 0x30, 0x99}, .after = {{0x30, 0x99}}, .at = 0xFFFF},
        {.name = "MOV direct,#data at 0xFFFE", .bytes = {0x75, 0x31, 0x66}, .after = {{0x31, 0x66}}, .at = 0xFFFE},
        {.name = "LJMP at 0xFFFF", .bytes = {0x02, 0x12, 0x34}, .at = 0xFFFF, .pcAfter = 0x1234},
        {.name = "CJNE A,#data,rel at 0xFFFE, taken",
         .bytes = {0xB4, 0x01, 0x10},
         .after = {{sfr::PSW, psw::CY}},
         .at = 0xFFFE,
         .pcAfter = 0x0011},
    });
}

TEST_F(OpcodeMapTest, EmptyProgramMemoryRunsAsNopsRoundToAddressZero) {
    for (long i = 0; i < 65536; ++i) ExecuteInstruction();
    EXPECT_EQ(machine.pc, 0x0000);
    EXPECT_EQ(Sp(), 0x00);
    EXPECT_EQ(Acc(), 0x00);
}

}  // namespace
}  // namespace coretest

}  // namespace vardek
