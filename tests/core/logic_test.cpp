// ANL, ORL and XRL in all their forms, and the accumulator operations CLR,
// CPL, the rotates and SWAP.
#include <functional>

#include "tests/core/core_fixture.h"

namespace vardek {

namespace coretest {
namespace {

class LogicTest : public CoreTest {};

// One row per operation. The three lay out their opcodes alike, so the tests derive each opcode
// from base: for ANL, 0x54 gives 0x52 for direct,A and 0x53 for direct,#data.
struct LogicFamily {
    const char* name;
    std::uint8_t base;  // the A,#data opcode; direct,A is base - 2, direct,#data base - 1
    // Works out the expected result in host arithmetic. All three operations are commutative, so
    // the tests may pass the operands in either order.
    std::function<std::uint8_t(std::uint8_t, std::uint8_t)> op;
};

const LogicFamily kFamilies[] = {
    {"ANL", 0x54, std::bit_and<std::uint8_t>{}},
    {"ORL", 0x44, std::bit_or<std::uint8_t>{}},
    {"XRL", 0x64, std::bit_xor<std::uint8_t>{}},
};

// The flags a logic instruction must leave as they are.
constexpr std::uint8_t kFlags = psw::CY | psw::AC | psw::OV | psw::RS1;
// Bits 7 to 4 of this value and kOperand pair up as 1/0, 1/1, 0/0 and 0/1, which is the whole
// truth table. ANL gives 0x40, ORL 0xDF and XRL 0x9F, so a handler in the wrong family's slot
// cannot pass.
constexpr std::uint8_t kAcc = 0xC5;
constexpr std::uint8_t kOperand = 0x5A;

TEST_F(LogicTest, IntoAccFromEverySourceForm) {
    for (const LogicFamily& family : kFamilies) {
        SCOPED_TRACE(family.name);
        for (const SourceForm& form : kSourceForms) {
            // Each form starts from a fresh machine, so an operand left by the previous form
            // cannot satisfy this one. The reset has to come before PSW and ACC are set, or it
            // would undo them.
            ResetMachine();
            Psw() = kFlags;
            Acc() = kAcc;
            StepCase step{.name = form.name};
            // PSW is already set here, and its RS1 bit selects register bank 2, so the register
            // forms run outside the default bank.
            step.bytes = ArrangeSource(family.base, form, kOperand);
            step.after = {{sfr::ACC, family.op(kAcc, kOperand)}};
            Check(step);
        }
    }
}

TEST_F(LogicTest, IntoADirectByte) {
    for (const LogicFamily& family : kFamilies) {
        SCOPED_TRACE(family.name);
        const auto base = family.base;
        // The result goes back to address 0x30, so that is the byte listed in after. In the second
        // row kAcc is the immediate third byte instead of the accumulator, which leaves the
        // expected results the same. The casts are needed because base - 2 is an int, and a braced
        // list rejects the narrowing.
        CheckAll({
            {.name = "direct,A",
             .bytes = {static_cast<std::uint8_t>(base - 2), 0x30},
             .before = {{0x30, kOperand}, {sfr::ACC, kAcc}, {sfr::PSW, kFlags | psw::P}},
             .after = {{0x30, family.op(kOperand, kAcc)}}},
            {.name = "direct,#data",
             .bytes = {static_cast<std::uint8_t>(base - 1), 0x30, kAcc},
             .before = {{0x30, kOperand}, {sfr::PSW, kFlags}},
             .after = {{0x30, family.op(kOperand, kAcc)}}},
        });
    }
}

// Logic on the port and timer bytes is how firmware drives its pins.
TEST_F(LogicTest, OnPortAndTimerBytes) {
    // The last row starts with P set although 0xF5 has six ones. The result 0x05 has two, also an
    // even count, so P must end up clear: it is worked out from the new ACC, not carried over.
    CheckAll({
        {.name = "XRL P1,#0xFF inverts every pin",
         .bytes = {0x63, 0x90, 0xFF},
         .before = {{sfr::P1, 0x5A}},
         .after = {{sfr::P1, 0xA5}}},
        {.name = "ORL P1,#0x04 raises the speaker pin",
         .bytes = {0x43, 0x90, 0x04},
         .before = {{sfr::P1, 0x00}},
         .after = {{sfr::P1, 0x04}}},
        {.name = "ANL TCON,#0xDF clears TF0 alone",
         .bytes = {0x53, 0x88, 0xDF},
         .before = {{sfr::TCON, 0xFF}},
         .after = {{sfr::TCON, 0xDF}}},
        {.name = "ANL A,#0x0F",
         .bytes = {0x54, 0x0F},
         .before = {{sfr::ACC, 0xF5}, {sfr::PSW, psw::P}},
         .after = {{sfr::ACC, 0x05}, {sfr::PSW, 0x00}}},
    });
}

TEST_F(LogicTest, AccumulatorOperations) {
    using namespace psw;
    // RL and RR turn the eight bits among themselves, so 0x81 becomes 0x03 or 0xC0 and CY stays.
    // RLC and RRC turn nine bits with CY as the ninth: 0x55 with CY set becomes 0xAB, and its old
    // bit 7, a zero, clears CY. Where PSW is listed in after, it includes P for the new ACC, as
    // for 0xAB with its five ones.
    CheckAll({
        {.name = "CLR A",
         .bytes = {0xE4},
         .before = {{sfr::ACC, 0x37}, {sfr::PSW, CY | P}},
         .after = {{sfr::ACC, 0x00}, {sfr::PSW, CY}}},
        {.name = "CPL A", .bytes = {0xF4}, .before = {{sfr::ACC, 0x0F}}, .after = {{sfr::ACC, 0xF0}}},
        {.name = "RL A keeps CY",
         .bytes = {0x23},
         .before = {{sfr::ACC, 0x81}, {sfr::PSW, CY}},
         .after = {{sfr::ACC, 0x03}, {sfr::PSW, CY}}},
        {.name = "RR A keeps CY",
         .bytes = {0x03},
         .before = {{sfr::ACC, 0x81}},
         .after = {{sfr::ACC, 0xC0}, {sfr::PSW, 0x00}}},
        {.name = "RLC A moves bit 7 into CY",
         .bytes = {0x33},
         .before = {{sfr::ACC, 0x80}},
         .after = {{sfr::ACC, 0x00}, {sfr::PSW, CY}}},
        {.name = "RLC A moves CY into bit 0",
         .bytes = {0x33},
         .before = {{sfr::ACC, 0x55}, {sfr::PSW, CY}},
         .after = {{sfr::ACC, 0xAB}, {sfr::PSW, P}}},
        {.name = "RRC A",
         .bytes = {0x13},
         .before = {{sfr::ACC, 0x01}, {sfr::PSW, CY}},
         .after = {{sfr::ACC, 0x80}, {sfr::PSW, CY | P}}},
        {.name = "RRC A clears CY from bit 0",
         .bytes = {0x13},
         .before = {{sfr::ACC, 0x02}, {sfr::PSW, CY | AC | OV}},
         .after = {{sfr::ACC, 0x81}, {sfr::PSW, AC | OV}}},
        {.name = "SWAP A", .bytes = {0xC4}, .before = {{sfr::ACC, 0x5A}}, .after = {{sfr::ACC, 0xA5}}},
    });
}

}  // namespace
}  // namespace coretest

}  // namespace vardek
