// ADD, ADDC, SUBB and their shared routines, DA, MUL, DIV, INC and DEC.
#include "tests/core/core_fixture.h"

namespace vardek {

namespace coretest {
namespace {

// PSW bits the arithmetic must leave alone: F0, RS1, RS0, bit 1 and P.
constexpr std::uint8_t kOtherPswBits = 0x3B;

struct Outcome {
    std::uint8_t acc;
    std::uint8_t flags;  // CY, AC and OV
};

std::uint8_t Flags(bool cy, bool ac, bool ov) {
    return static_cast<std::uint8_t>((cy ? psw::CY : 0) | (ac ? psw::AC : 0) | (ov ? psw::OV : 0));
}

// The processor's own view: CY and AC are the carries out of bits 7 and 3,
// OV the exclusive OR of the carries out of bits 6 and 7.
Outcome ReferenceAdd(int a, int x, int cin) {
    const bool c3 = (a & 0x0F) + (x & 0x0F) + cin > 0x0F;
    const bool c6 = (a & 0x7F) + (x & 0x7F) + cin > 0x7F;
    const bool c7 = a + x + cin > 0xFF;
    return {static_cast<std::uint8_t>(a + x + cin), Flags(c7, c3, c6 != c7)};
}

// The same with borrows out of bits 3, 6 and 7.
Outcome ReferenceSubtract(int a, int x, int cin) {
    const bool b3 = (a & 0x0F) < (x & 0x0F) + cin;
    const bool b6 = (a & 0x7F) < (x & 0x7F) + cin;
    const bool b7 = a < x + cin;
    return {static_cast<std::uint8_t>(a - x - cin), Flags(b7, b3, b6 != b7)};
}

struct Routine {
    const char* name;
    void (*run)();
    bool usesCarry;
    Outcome (*reference)(int, int, int);
};

// Runs the routine over all operand pairs and both carries; stops reporting
// after ten mismatches.
void CheckAgainstReference(const Routine& r) {
    int failures = 0;
    for (int a = 0; a < 256; ++a) {
        for (int x = 0; x < 256; ++x) {
            for (int cin = 0; cin <= 1; ++cin) {
                const auto others = static_cast<std::uint8_t>((a * 3 + x) & kOtherPswBits);
                // Stale AC and OV on every other pair: the routine must clear them.
                const auto stale = static_cast<std::uint8_t>(((a ^ x) & 1) ? psw::AC | psw::OV : 0);
                machine.iram[sfr::ACC] = static_cast<std::uint8_t>(a);
                machine.latch[0] = static_cast<std::uint8_t>(x);
                machine.iram[sfr::PSW] = static_cast<std::uint8_t>(others | stale | (cin ? psw::CY : 0));

                r.run();

                const Outcome want = r.reference(a, x, r.usesCarry ? cin : 0);
                const auto wantPsw = static_cast<std::uint8_t>(others | want.flags);
                const std::uint8_t acc = machine.iram[sfr::ACC];
                const std::uint8_t psw = machine.iram[sfr::PSW];
                if (acc == want.acc && psw == wantPsw) continue;
                ADD_FAILURE() << r.name << std::hex << " A=0x" << a << " x=0x" << x << " CY=" << cin << ": ACC 0x"
                              << int{acc} << " PSW 0x" << int{psw} << ", expected ACC 0x" << int{want.acc} << " PSW 0x"
                              << int{wantPsw};
                if (++failures == 10) return;
            }
        }
    }
}

class ArithmeticTest : public CoreTest {};

TEST_F(ArithmeticTest, SharedRoutinesMatchTheCarryChainForEveryOperandPair) {
    CheckAgainstReference({"AccAdd", AccAdd, false, ReferenceAdd});
    CheckAgainstReference({"AccAddWithCarry", AccAddWithCarry, true, ReferenceAdd});
    CheckAgainstReference({"AccSubtractWithBorrow", AccSubtractWithBorrow, true, ReferenceSubtract});
}

// Every form of every add and subtract instruction takes its operand from the
// right place, with the bank PSW selects, and sets the flags of the routine.
TEST_F(ArithmeticTest, AddAndSubtractFlagsInEverySourceForm) {
    struct Case {
        const char* name;
        std::uint8_t base;  // the family's #data opcode
        std::uint8_t a, x;
        bool cin;
        std::uint8_t result;
        std::uint8_t flags;
    };
    using namespace psw;
    const Case cases[] = {
        {"ADD FF+01", 0x24, 0xFF, 0x01, false, 0x00, CY | AC},
        {"ADD 7F+01", 0x24, 0x7F, 0x01, false, 0x80, AC | OV},
        {"ADD 80+80", 0x24, 0x80, 0x80, false, 0x00, CY | OV},
        {"ADD ignores the carry", 0x24, 0x12, 0x34, true, 0x46, 0},
        {"ADDC FF+00+1", 0x34, 0xFF, 0x00, true, 0x00, CY | AC},
        {"ADDC 7F+00+1", 0x34, 0x7F, 0x00, true, 0x80, AC | OV},
        {"ADDC 12+34+1", 0x34, 0x12, 0x34, true, 0x47, 0},
        {"SUBB 00-01", 0x94, 0x00, 0x01, false, 0xFF, CY | AC},
        {"SUBB 80-01", 0x94, 0x80, 0x01, false, 0x7F, AC | OV},
        {"SUBB 10-00-1", 0x94, 0x10, 0x00, true, 0x0F, AC},
        {"SUBB 10-F0", 0x94, 0x10, 0xF0, false, 0x20, CY},
        {"SUBB 7F-FF", 0x94, 0x7F, 0xFF, false, 0x80, CY | OV},
    };
    constexpr std::uint8_t kBank2WithF0AndBit1 = RS1 | F0 | 0x02;
    for (const Case& c : cases) {
        for (const SourceForm& form : kSourceForms) {
            ResetMachine();
            Psw() = static_cast<std::uint8_t>(kBank2WithF0AndBit1 | AC | OV | (c.cin ? CY : 0));
            Acc() = c.a;
            StepCase step{.name = form.name};
            step.bytes = ArrangeSource(c.base, form, c.x);
            step.after = {{sfr::ACC, c.result},
                          {sfr::PSW, static_cast<std::uint8_t>(kBank2WithF0AndBit1 | c.flags | OddParity(c.result))}};
            SCOPED_TRACE(c.name);
            Check(step);
        }
    }
}

TEST_F(ArithmeticTest, DecimalAdjust) {
    using namespace psw;
    CheckAll({
        {.name = "9A", .bytes = {0xD4}, .before = {{sfr::ACC, 0x9A}}, .after = {{sfr::ACC, 0x00}, {sfr::PSW, CY}}},
        {.name = "45 is left alone", .bytes = {0xD4}, .before = {{sfr::ACC, 0x45}}, .after = {{sfr::PSW, P}}},
        {.name = "45 with CY set adjusts the high digit and keeps CY",
         .bytes = {0xD4},
         .before = {{sfr::ACC, 0x45}, {sfr::PSW, CY}},
         .after = {{sfr::ACC, 0xA5}, {sfr::PSW, CY}}},
        {.name = "99 with AC set adjusts the low digit only",
         .bytes = {0xD4},
         .before = {{sfr::ACC, 0x99}, {sfr::PSW, AC}},
         .after = {{sfr::ACC, 0x9F}, {sfr::PSW, AC}}},
        {.name = "0A carries into the high digit",
         .bytes = {0xD4},
         .before = {{sfr::ACC, 0x0A}},
         .after = {{sfr::ACC, 0x10}, {sfr::PSW, P}}},
        {.name = "A0", .bytes = {0xD4}, .before = {{sfr::ACC, 0xA0}}, .after = {{sfr::ACC, 0x00}, {sfr::PSW, CY}}},
        {.name = "FA: the low adjustment's carry forces the high one",
         .bytes = {0xD4},
         .before = {{sfr::ACC, 0xFA}},
         .after = {{sfr::ACC, 0x60}, {sfr::PSW, CY}}},
        {.name = "99 keeps F0, RS0 and OV",
         .bytes = {0xD4},
         .before = {{sfr::ACC, 0x99}, {sfr::PSW, F0 | RS0 | OV}},
         .after = {{sfr::PSW, F0 | RS0 | OV}}},
    });
}

TEST_F(ArithmeticTest, DecimalAdjustAfterABcdAddition) {
    Place(0x0000, {0x74, 0x56,  // MOV A,#0x56
                   0x24, 0x67,  // ADD A,#0x67
                   0xD4});      // DA A
    for (int i = 0; i < 3; ++i) ExecuteInstruction();
    EXPECT_EQ(Acc(), 0x23);
    EXPECT_TRUE(Carry());
}

TEST_F(ArithmeticTest, MultiplyAndDivide) {
    using namespace psw;
    CheckAll({
        {.name = "MUL 50*A0",
         .bytes = {0xA4},
         .before = {{sfr::ACC, 0x50}, {sfr::B, 0xA0}, {sfr::PSW, CY | AC}},
         .after = {{sfr::ACC, 0x00}, {sfr::B, 0x32}, {sfr::PSW, AC | OV}}},
        {.name = "MUL 05*01",
         .bytes = {0xA4},
         .before = {{sfr::ACC, 0x05}, {sfr::B, 0x01}, {sfr::PSW, CY | OV}},
         .after = {{sfr::B, 0x00}, {sfr::PSW, 0x00}}},
        {.name = "MUL FF*FF",
         .bytes = {0xA4},
         .before = {{sfr::ACC, 0xFF}, {sfr::B, 0xFF}},
         .after = {{sfr::ACC, 0x01}, {sfr::B, 0xFE}, {sfr::PSW, OV | P}}},
        {.name = "DIV FB/12",
         .bytes = {0x84},
         .before = {{sfr::ACC, 0xFB}, {sfr::B, 0x12}, {sfr::PSW, CY | AC | OV}},
         .after = {{sfr::ACC, 0x0D}, {sfr::B, 0x11}, {sfr::PSW, AC | P}}},
        {.name = "DIV 64/0A",
         .bytes = {0x84},
         .before = {{sfr::ACC, 0x64}, {sfr::B, 0x0A}},
         .after = {{sfr::ACC, 0x0A}, {sfr::B, 0x00}, {sfr::PSW, 0x00}}},
        {.name = "DIV 05/07",
         .bytes = {0x84},
         .before = {{sfr::ACC, 0x05}, {sfr::B, 0x07}},
         .after = {{sfr::ACC, 0x00}, {sfr::B, 0x05}, {sfr::PSW, 0x00}}},
        {.name = "DIV by zero sets OV and leaves ACC and B",
         .bytes = {0x84},
         .before = {{sfr::ACC, 0x37}, {sfr::B, 0x00}, {sfr::PSW, CY | AC}},
         .after = {{sfr::PSW, AC | OV | P}}},
    });
}

TEST_F(ArithmeticTest, MultiplyKeepsTheWholeProduct) {
    Acc() = 0xFF;
    B() = 0xFF;
    ExecuteAt(0x0000, {0xA4});
    EXPECT_EQ(machine.mulProduct, 0xFE01);
}

// INC and DEC wrap modulo 256 on any byte, SFRs included, and touch no flag.
TEST_F(ArithmeticTest, IncrementAndDecrementWrapAndKeepTheFlags) {
    using namespace psw;
    constexpr std::uint8_t kFlags = CY | AC | F0 | OV;
    CheckAll({
        {.name = "INC A",
         .bytes = {0x04},
         .before = {{sfr::ACC, 0xFF}, {sfr::PSW, kFlags}},
         .after = {{sfr::ACC, 0x00}}},
        {.name = "INC direct on P1", .bytes = {0x05, 0x90}, .before = {{sfr::PSW, kFlags}}, .after = {{sfr::P1, 0x00}}},
        {.name = "INC @R0 reaching B",
         .bytes = {0x06},
         .before = {{0x00, 0xF0}, {sfr::B, 0x7F}, {sfr::PSW, kFlags}},
         .after = {{sfr::B, 0x80}}},
        {.name = "INC R7 in bank 3",
         .bytes = {0x0F},
         .before = {{0x1F, 0xFF}, {0x07, 0x11}, {sfr::PSW, kFlags | RS1 | RS0}},
         .after = {{0x1F, 0x00}}},
        {.name = "DEC A", .bytes = {0x14}, .before = {{sfr::PSW, kFlags}}, .after = {{sfr::ACC, 0xFF}}},
        {.name = "DEC R0", .bytes = {0x18}, .before = {{sfr::PSW, kFlags}}, .after = {{0x00, 0xFF}}},
        {.name = "DEC direct",
         .bytes = {0x15, 0x30},
         .before = {{0x30, 0x01}, {sfr::PSW, kFlags}},
         .after = {{0x30, 0x00}}},
        {.name = "DEC @R1 in bank 1",
         .bytes = {0x17},
         .before = {{0x09, 0x40}, {0x01, 0x50}, {sfr::PSW, kFlags | RS0}},
         .after = {{0x40, 0xFF}}},
        {.name = "INC DPTR carries into DPH",
         .bytes = {0xA3},
         .before = {{sfr::DPH, 0x12}, {sfr::DPL, 0xFF}, {sfr::PSW, kFlags}},
         .after = {{sfr::DPH, 0x13}, {sfr::DPL, 0x00}}},
        {.name = "INC DPTR wraps at FFFF",
         .bytes = {0xA3},
         .before = {{sfr::DPH, 0xFF}, {sfr::DPL, 0xFF}},
         .after = {{sfr::DPH, 0x00}, {sfr::DPL, 0x00}}},
        {.name = "INC DPTR without carry",
         .bytes = {0xA3},
         .before = {{sfr::DPH, 0x12}, {sfr::DPL, 0x34}},
         .after = {{sfr::DPL, 0x35}}},
    });
}

}  // namespace
}  // namespace coretest

}  // namespace vardek
