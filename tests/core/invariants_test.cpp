// Random byte soup as a program: whatever the opcodes and operands, every
// step ends with P describing ACC, and no instruction writes program memory.
#include <algorithm>
#include <random>

#include "tests/core/core_fixture.h"

namespace vardek {

namespace coretest {
namespace {

class InvariantTest : public CoreTest {};

TEST_F(InvariantTest, RandomProgramsKeepParityAndNeverWriteProgramMemory) {
    constexpr int kPrograms = 20;
    constexpr long kStepsEach = 50000;
    for (int seed = 1; seed <= kPrograms; ++seed) {
        SCOPED_TRACE(seed);
        ResetMachine();
        std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
        std::uniform_int_distribution<int> byte(0, 255);
        for (auto& b : machine.code) b = static_cast<std::uint8_t>(byte(random));
        for (auto& b : machine.iram) b = static_cast<std::uint8_t>(byte(random));
        static std::uint8_t program[65536];
        std::copy(std::begin(machine.code), std::end(machine.code), program);

        for (long step = 0; step < kStepsEach; ++step) {
            Step();
            if ((Psw() & psw::P) != OddParity(Acc())) {
                FAIL() << "P wrong after the instruction before pc 0x" << std::hex << machine.pc;
            }
        }
        EXPECT_TRUE(std::equal(std::begin(machine.code), std::end(machine.code), program));
    }
}

}  // namespace
}  // namespace coretest

}  // namespace vardek
