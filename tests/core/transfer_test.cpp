// MOV, MOVC, MOVX, PUSH, POP, XCH and XCHD, and the addressing rules they
// exercise: register banks, indirect access to SFR bytes, the stack.
#include "tests/core/core_fixture.h"

namespace vardek {

namespace coretest {
namespace {

class TransferTest : public CoreTest {};

TEST_F(TransferTest, MoveToAccFromEverySourceForm) {
    constexpr std::uint8_t kBank2 = psw::RS1;
    for (const SourceForm& form : kSourceForms) {
        ResetMachine();
        Psw() = kBank2 | psw::CY;
        StepCase step{.name = form.name};
        step.bytes = ArrangeSource(0xE4, form, 0x5B, 0x74);
        step.after = {{sfr::ACC, 0x5B}, {sfr::PSW, kBank2 | psw::CY | psw::P}};
        Check(step);
    }
}

TEST_F(TransferTest, MovesBetweenRegistersDirectAndIndirectBytes) {
    CheckAll({
        {.name = "MOV A,R3 in bank 2",
         .bytes = {0xEB},
         .before = {{0x13, 0x42}, {0x03, 0x99}, {sfr::PSW, psw::RS1}},
         .after = {{sfr::ACC, 0x42}, {sfr::PSW, psw::RS1}}},
        {.name = "MOV R5,A", .bytes = {0xFD}, .before = {{sfr::ACC, 0x81}}, .after = {{0x05, 0x81}}},
        {.name = "MOV R6,direct", .bytes = {0xAE, 0x90}, .after = {{0x06, 0xFF}}},
        {.name = "MOV R1,#data in bank 3",
         .bytes = {0x79, 0x3C},
         .before = {{sfr::PSW, psw::RS1 | psw::RS0}},
         .after = {{0x19, 0x3C}}},
        {.name = "MOV direct,A", .bytes = {0xF5, 0x30}, .before = {{sfr::ACC, 0x07}}, .after = {{0x30, 0x07}}},
        {.name = "MOV direct,R7", .bytes = {0x8F, 0x31}, .before = {{0x07, 0x77}}, .after = {{0x31, 0x77}}},
        {.name = "MOV direct,@R1",
         .bytes = {0x87, 0x32},
         .before = {{0x01, 0x50}, {0x50, 0x66}},
         .after = {{0x32, 0x66}}},
        {.name = "MOV direct,#data into ACC", .bytes = {0x75, 0xE0, 0x33}, .after = {{sfr::ACC, 0x33}}},
        {.name = "MOV direct,direct copies the first operand into the second",
         .bytes = {0x85, 0x40, 0x30},
         .before = {{0x40, 0xAB}, {0x30, 0x01}},
         .after = {{0x30, 0xAB}}},
        {.name = "MOV direct,direct onto itself", .bytes = {0x85, 0x40, 0x40}, .before = {{0x40, 0xAB}}},
        {.name = "MOV @R0,A", .bytes = {0xF6}, .before = {{0x00, 0x60}, {sfr::ACC, 0x12}}, .after = {{0x60, 0x12}}},
        {.name = "MOV @R1,direct",
         .bytes = {0xA7, 0x30},
         .before = {{0x01, 0x61}, {0x30, 0x5E}},
         .after = {{0x61, 0x5E}}},
        {.name = "MOV @R0,#data", .bytes = {0x76, 0x9C}, .before = {{0x00, 0x62}}, .after = {{0x62, 0x9C}}},
        {.name = "MOV DPTR,#data16 high byte first",
         .bytes = {0x90, 0x12, 0x34},
         .after = {{sfr::DPH, 0x12}, {sfr::DPL, 0x34}}},
    });
}

// Indirect addresses of 0x80 and above reach the SFR bytes.
TEST_F(TransferTest, IndirectAccessReachesTheSfrBytes) {
    CheckAll({
        {.name = "MOV A,@R0 with R0 = 0x90 reads P1",
         .bytes = {0xE6},
         .before = {{0x00, 0x90}, {sfr::P1, 0x7B}},
         .after = {{sfr::ACC, 0x7B}}},
        {.name = "MOV @R0,#data with R0 = 0x90 writes P1",
         .bytes = {0x76, 0xFB},
         .before = {{0x00, 0x90}},
         .after = {{sfr::P1, 0xFB}}},
        {.name = "MOV @R1,A with R1 = 0xF0 writes B",
         .bytes = {0xF7},
         .before = {{0x01, 0xF0}, {sfr::ACC, 0x21}},
         .after = {{sfr::B, 0x21}}},
        {.name = "MOV @R0,#data with R0 = 0xE0 writes ACC",
         .bytes = {0x76, 0x07},
         .before = {{0x00, 0xE0}},
         .after = {{sfr::ACC, 0x07}}},
    });
}

TEST_F(TransferTest, BankSwitchTakesEffectWithTheNextInstruction) {
    machine.iram[0x00] = 0x11;
    machine.iram[0x08] = 0x88;
    Place(0x0000, {0x75, 0xD0, 0x08,  // MOV PSW,#0x08
                   0xE8});            // MOV A,R0
    ExecuteInstruction();
    ExecuteInstruction();
    EXPECT_EQ(Acc(), 0x88);
}

TEST_F(TransferTest, MovcReadsProgramMemoryWrappingAtTheTop) {
    struct Case {
        StepCase step;
        std::uint16_t tableAddress;
    };
    const Case cases[] = {
        {{.name = "MOVC A,@A+PC at 0x0100",
          .bytes = {0x83},
          .before = {{sfr::ACC, 0x05}},
          .after = {{sfr::ACC, 0x5C}},
          .at = 0x0100},
         0x0106},
        {{.name = "MOVC A,@A+PC at 0xFFFF",
          .bytes = {0x83},
          .before = {{sfr::ACC, 0x02}},
          .after = {{sfr::ACC, 0x5C}},
          .at = 0xFFFF,
          .pcAfter = 0x0000},
         0x0002},
        {{.name = "MOVC A,@A+PC with ACC = 0 reads the next byte",
          .bytes = {0x83},
          .after = {{sfr::ACC, 0x5C}},
          .at = 0x0200},
         0x0201},
        {{.name = "MOVC A,@A+DPTR wraps and keeps DPTR",
          .bytes = {0x93},
          .before = {{sfr::ACC, 0x02}, {sfr::DPH, 0xFF}, {sfr::DPL, 0xFF}},
          .after = {{sfr::ACC, 0x5C}}},
         0x0001},
        {{.name = "MOVC A,@A+DPTR",
          .bytes = {0x93},
          .before = {{sfr::ACC, 0xFF}, {sfr::DPH, 0x12}, {sfr::DPL, 0x01}},
          .after = {{sfr::ACC, 0x5C}}},
         0x1300},
    };
    for (const Case& c : cases) {
        ResetMachine();
        machine.code[c.tableAddress] = 0x5C;
        Check(c.step);
    }
}

TEST_F(TransferTest, MovxThroughDptrAndThroughP2) {
    // Reset leaves P2 = 0xFF, so @Ri reaches the top page.
    machine.xram[0xFF34] = 0x9D;
    Reg(0) = 0x34;
    ExecuteAt(0x0000, {0xE2});  // MOVX A,@R0
    EXPECT_EQ(Acc(), 0x9D);

    machine.iram[sfr::P2] = 0x12;
    Acc() = 0x4E;
    ExecuteAt(0x0000, {0xF2});  // MOVX @R0,A
    EXPECT_EQ(machine.xram[0x1234], 0x4E);

    Reg(1) = 0x35;
    Acc() = 0x4F;
    ExecuteAt(0x0000, {0xF3});  // MOVX @R1,A
    EXPECT_EQ(machine.xram[0x1235], 0x4F);

    machine.iram[sfr::DPH] = 0xAB;
    machine.iram[sfr::DPL] = 0xCD;
    Acc() = 0x61;
    ExecuteAt(0x0000, {0xF0});  // MOVX @DPTR,A
    EXPECT_EQ(machine.xram[0xABCD], 0x61);

    machine.xram[0xABCD] = 0x62;
    ExecuteAt(0x0000, {0xE0});  // MOVX A,@DPTR
    EXPECT_EQ(Acc(), 0x62);
    EXPECT_EQ(Dptr(), 0xABCD);
}

// PUSH increments SP before it reads its source; POP stores before it
// decrements; the stack runs through the SFR bytes and wraps at 0xFF.
TEST_F(TransferTest, PushAndPop) {
    CheckAll({
        {.name = "PUSH ACC",
         .bytes = {0xC0, 0xE0},
         .before = {{sfr::SP, 0x07}, {sfr::ACC, 0x3A}},
         .after = {{sfr::SP, 0x08}, {0x08, 0x3A}}},
        {.name = "PUSH SP stores the incremented SP",
         .bytes = {0xC0, 0x81},
         .before = {{sfr::SP, 0x07}},
         .after = {{sfr::SP, 0x08}, {0x08, 0x08}}},
        {.name = "PUSH from SP = 0x7F into the SFR bytes",
         .bytes = {0xC0, 0x30},
         .before = {{sfr::SP, 0x7F}, {0x30, 0x44}},
         .after = {{sfr::SP, 0x80}, {0x80, 0x44}}},
        {.name = "PUSH from SP = 0x80 overwrites SP itself",
         .bytes = {0xC0, 0x30},
         .before = {{sfr::SP, 0x80}, {0x30, 0x44}},
         .after = {{sfr::SP, 0x44}}},
        {.name = "PUSH from SP = 0xFF wraps to 0x00",
         .bytes = {0xC0, 0x30},
         .before = {{sfr::SP, 0xFF}, {0x30, 0x44}},
         .after = {{sfr::SP, 0x00}, {0x00, 0x44}}},
        {.name = "POP from SP = 0x00 wraps to 0xFF",
         .bytes = {0xD0, 0x30},
         .before = {{sfr::SP, 0x00}, {0x00, 0x55}},
         .after = {{sfr::SP, 0xFF}, {0x30, 0x55}}},
        {.name = "POP SP decrements the popped value",
         .bytes = {0xD0, 0x81},
         .before = {{sfr::SP, 0x20}, {0x20, 0x50}},
         .after = {{sfr::SP, 0x4F}}},
        {.name = "POP into a register byte",
         .bytes = {0xD0, 0x07},
         .before = {{sfr::SP, 0x09}, {0x09, 0x12}},
         .after = {{sfr::SP, 0x08}, {0x07, 0x12}}},
    });
}

TEST_F(TransferTest, Exchanges) {
    CheckAll({
        {.name = "XCH A,R2",
         .bytes = {0xCA},
         .before = {{sfr::ACC, 0x12}, {0x02, 0x34}},
         .after = {{sfr::ACC, 0x34}, {0x02, 0x12}}},
        {.name = "XCH A,direct",
         .bytes = {0xC5, 0x30},
         .before = {{sfr::ACC, 0x12}, {0x30, 0x35}},
         .after = {{sfr::ACC, 0x35}, {0x30, 0x12}}},
        {.name = "XCH A,ACC changes nothing", .bytes = {0xC5, 0xE0}, .before = {{sfr::ACC, 0x12}}},
        {.name = "XCH A,@R1",
         .bytes = {0xC7},
         .before = {{sfr::ACC, 0x12}, {0x01, 0x40}, {0x40, 0x36}},
         .after = {{sfr::ACC, 0x36}, {0x40, 0x12}}},
        {.name = "XCHD A,@R0 swaps the low digits only",
         .bytes = {0xD6},
         .before = {{sfr::ACC, 0x12}, {0x00, 0x40}, {0x40, 0x34}},
         .after = {{sfr::ACC, 0x14}, {0x40, 0x32}}},
        {.name = "XCHD A,@R1",
         .bytes = {0xD7},
         .before = {{sfr::ACC, 0xAB}, {0x01, 0x41}, {0x41, 0xCD}},
         .after = {{sfr::ACC, 0xAD}, {0x41, 0xCB}}},
    });
}

}  // namespace
}  // namespace coretest

}  // namespace vardek
