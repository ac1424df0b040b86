// The bytes an instruction is predicted to write, held against what it
// does: every byte a random instruction changes from a random state must
// have been named, and a table of writes that leave the byte as it was (the
// case the prediction exists for) and of bytes only read.
#include <array>
#include <cstdint>
#include <random>

#include "tests/core/core_fixture.h"
#include "core/write_set.h"

namespace vardek {

namespace coretest {
namespace {

class WriteSetTest : public CoreTest {
protected:
    static void CheckEveryOpcode();
};

void Randomize(std::mt19937& random) {
    for (std::uint8_t& byte : machine.iram) byte = static_cast<std::uint8_t>(random());
}

// Every opcode, each from many random states, at random addresses: the top
// of program memory too, where the operand bytes wrap to 0x0000. PSW.P
// follows A after every instruction, which is not the instruction's own
// write: it is compared only when PSW is named.
TEST_F(WriteSetTest, EveryChangedByteIsPredicted) {
    for (MachineModel model : {MachineModel::Designed, MachineModel::At89c2051}) {
        SCOPED_TRACE(model == MachineModel::Designed ? "designed" : "at89c2051");
        machine = MachineState{};
        InitMachine(model);
        CheckEveryOpcode();
    }
}

void WriteSetTest::CheckEveryOpcode() {
    std::mt19937 random(8051);
    constexpr int statesPerOpcode = 400;
    for (int opcode = 0; opcode < 256; ++opcode) {
        for (int round = 0; round < statesPerOpcode; ++round) {
            Randomize(random);
            const auto at = static_cast<std::uint16_t>(round % 8 == 0 ? 0xFFFE + round % 3 : random());
            Place(at, {static_cast<std::uint8_t>(opcode), static_cast<std::uint8_t>(random()),
                       static_cast<std::uint8_t>(random())});
            machine.pc = at;
            const WriteSet predicted = InstructionWrites(at);
            std::array<std::uint8_t, 256> before;
            std::copy(std::begin(machine.iram), std::end(machine.iram), before.begin());
            ExecuteInstruction();
            for (int address = 0; address < 256; ++address) {
                const auto a = static_cast<std::uint8_t>(address);
                std::uint8_t changed = before[a] ^ machine.iram[a];
                if (a == sfr::PSW && !predicted.Contains(a)) changed &= static_cast<std::uint8_t>(~psw::P);
                if (changed == 0) continue;
                ASSERT_TRUE(predicted.Contains(a))
                    << "opcode " << opcode << " at " << at << " changed iram " << address;
            }
        }
    }
}

struct WriteCase {
    const char* name;
    Bytes bytes;
    IramBytes before;
    std::uint8_t address;
    bool written;
    MachineModel model = MachineModel::Designed;
};

TEST_F(WriteSetTest, WritesOfTheSameValueAndBytesOnlyRead) {
    const WriteCase cases[] = {
        {"mov P1,#0xff onto 0xff", {0x75, 0x90, 0xFF}, {{sfr::P1, 0xFF}}, sfr::P1, true},
        {"setb P1.2 while set", {0xD2, 0x92}, {{sfr::P1, 0xFF}}, sfr::P1, true},
        {"clr a RAM bit already clear", {0xC2, 0x08}, {{0x21, 0x00}}, 0x21, true},
        {"mov P1.2,C with both 1", {0x92, 0x92}, {{sfr::P1, 0xFF}, {sfr::PSW, psw::CY}}, sfr::P1, true},
        {"clr C while clear", {0xC3}, {}, sfr::PSW, true},
        {"orl direct,#0", {0x43, 0x40, 0x00}, {}, 0x40, true},
        {"anl direct,#0xff", {0x53, 0x40, 0xFF}, {}, 0x40, true},
        {"push of the byte above SP", {0xC0, 0xE0}, {{sfr::SP, 0x30}, {0x31, 0x55}, {sfr::ACC, 0x55}}, 0x31, true},
        {"pop of the value held", {0xD0, 0x40}, {{sfr::SP, 0x31}, {0x31, 0x77}, {0x40, 0x77}}, 0x40, true},
        {"lcall over its own return address",
         {0x12, 0x01, 0x00},
         {{sfr::SP, 0x07}, {0x08, 0x03}, {0x09, 0x01}},
         0x09,
         true},
        {"mov @R1,A through bank 1 to P1",
         {0xF7},
         {{sfr::PSW, psw::RS0}, {0x09, sfr::P1}, {sfr::ACC, 0xFF}},
         sfr::P1,
         true},
        {"mov R5,A in bank 2", {0xFD}, {{sfr::PSW, psw::RS1}}, 0x15, true},
        {"mov R5,A not in bank 0", {0xFD}, {{sfr::PSW, psw::RS1}}, 0x05, false},
        {"xch of equal bytes: A", {0xC5, 0x40}, {}, sfr::ACC, true},
        {"xch of equal bytes: direct", {0xC5, 0x40}, {}, 0x40, true},
        {"mov direct,direct: destination", {0x85, 0x40, 0x41}, {}, 0x41, true},
        {"mov direct,direct: source", {0x85, 0x40, 0x41}, {}, 0x40, false},
        {"mov DPTR,# the value held", {0x90, 0x00, 0x00}, {}, sfr::DPH, true},
        {"add A,#0 writes the flags", {0x24, 0x00}, {}, sfr::PSW, true},
        {"jbc on a set bit", {0x10, 0x92, 0x00}, {{sfr::P1, 0xFF}}, sfr::P1, true},
        {"jbc on a clear bit", {0x10, 0x92, 0x00}, {{sfr::P1, 0x00}}, sfr::P1, false},
        {"jb reads its bit", {0x20, 0x92, 0x00}, {{sfr::P1, 0xFF}}, sfr::P1, false},
        {"push reads its source", {0xC0, 0x40}, {{sfr::SP, 0x07}}, 0x40, false},
        {"cjne reads A", {0xB4, 0x12, 0x00}, {}, sfr::ACC, false},
        {"cjne writes CY", {0xB4, 0x12, 0x00}, {}, sfr::PSW, true},
        {"movx @R0,A writes external memory", {0xF2}, {{0x00, sfr::P1}}, sfr::P1, false},
        {"mov A,#data leaves PSW to the parity refresh", {0x74, 0x01}, {}, sfr::PSW, false},
        {"mov A,R3 reads R3", {0xEB}, {}, 0x03, false},
        // The part has no RAM above 0x7F: @Ri and the stack lose such a write.
        {"mov @R1,A to P1's address on the part",
         {0xF7},
         {{sfr::PSW, psw::RS0}, {0x09, sfr::P1}, {sfr::ACC, 0xFF}},
         sfr::P1,
         false,
         MachineModel::At89c2051},
        {"push with SP at 0x7f on the part", {0xC0, 0xE0}, {{sfr::SP, 0x7F}}, 0x80, false, MachineModel::At89c2051},
        {"push with SP at 0x7f, designed", {0xC0, 0xE0}, {{sfr::SP, 0x7F}}, 0x80, true},
        {"lcall with SP at 0x7f on the part",
         {0x12, 0x01, 0x00},
         {{sfr::SP, 0x7F}},
         0x80,
         false,
         MachineModel::At89c2051},
        {"lcall with SP at 0x7e on the part: the first byte",
         {0x12, 0x01, 0x00},
         {{sfr::SP, 0x7E}},
         0x7F,
         true,
         MachineModel::At89c2051},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        machine = MachineState{};
        InitMachine(c.model);
        for (const auto& [address, value] : c.before) machine.iram[address] = value;
        Place(0x0100, c.bytes);
        EXPECT_EQ(InstructionWrites(0x0100).Contains(c.address), c.written);
    }
}

}  // namespace
}  // namespace coretest

}  // namespace vardek
