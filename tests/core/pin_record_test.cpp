// The pin record: each change of the ports at the clock of the instruction
// that made it, on both models, at full speed and single-stepped alike;
// bounded to its last changes, nothing noted once stopped, and a clock that
// counts on through a reset; shared by users that start and stop it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/machine.h"
#include "core/pin_record.h"
#include "core/pins.h"
#include "core/run_machine.h"

namespace vardek {

namespace {

constexpr std::uint8_t P1 = 0x90;

// 0100 CPL P1.2; 0102 NOP; 0103 SJMP 0100: three steps, four machine cycles a loop.
constexpr std::uint8_t toggleLoop[] = {0xB2, 0x92, 0x00, 0x80, 0xFB};

class PinRecord : public ::testing::TestWithParam<MachineModel> {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { StopPinRecord(); }

    void Reset() {
        BeforeMachineRestart();
        machine = MachineState{};
        InitMachine(GetParam());
        for (std::size_t k = 0; k < sizeof toggleLoop; ++k) machine.code[0x0100 + k] = toggleLoop[k];
        machine.pc = 0x0100;
    }

    bool OnPart() const { return GetParam() == MachineModel::At89c2051; }
    std::uint64_t LoopClock() const { return OnPart() ? 4 : 3; }
    std::uint64_t CplEnd() const { return 1; }  // CPL takes one step and one machine cycle

    static std::vector<std::uint64_t> Clocks(const PinChanges& found) {
        std::vector<std::uint64_t> clocks;
        for (const PinChange& change : found.changes) clocks.push_back(change.clock);
        return clocks;
    }

    std::vector<std::uint64_t> ExpectedToggles(unsigned loops) const {
        std::vector<std::uint64_t> clocks{0};  // the pins as the record starts
        for (unsigned k = 0; k < loops; ++k) clocks.push_back(k * LoopClock() + CplEnd());
        return clocks;
    }
};

TEST_P(PinRecord, NotesEachToggleAtTheEndOfItsInstructionAtFullSpeedAndStepped) {
    StartPinRecord();
    RunMachineTo(10 * LoopClock());
    const PinChanges fast = PinChangesSince(0);
    EXPECT_EQ(Clocks(fast), ExpectedToggles(10));
    ASSERT_EQ(fast.changes.size(), 11u);
    EXPECT_EQ(fast.changes[0].port1, 0xFF);
    EXPECT_EQ(fast.changes[1].port1, 0xFB);
    EXPECT_EQ(fast.changes[2].port1, 0xFF);
    EXPECT_EQ(fast.changes[1].port3, 0xFF);

    StopPinRecord();
    Reset();
    StartPinRecord();
    while (MachineClock() < 10 * LoopClock()) StepMachine();
    EXPECT_EQ(Clocks(PinChangesSince(0)), ExpectedToggles(10));
}

TEST_P(PinRecord, AsksFromWhereTheLastLookEnded) {
    StartPinRecord();
    RunMachineTo(2 * LoopClock());
    const PinChanges first = PinChangesSince(0);
    RunMachineTo(4 * LoopClock());
    const PinChanges rest = PinChangesSince(first.next);
    EXPECT_EQ(first.changes.size(), 3u);
    EXPECT_EQ(Clocks(rest), (std::vector<std::uint64_t>{2 * LoopClock() + 1, 3 * LoopClock() + 1}));
    EXPECT_EQ(rest.dropped, 0u);
}

TEST_P(PinRecord, StoppedNotesNothingAndLeavesTheRunUnwatched) {
    const std::uint8_t watchOff = machine.sfrWatch[P1];
    StartPinRecord();
    RunMachineTo(LoopClock());
    StopPinRecord();
    EXPECT_EQ(machine.sfrWatch[P1], watchOff);
    const std::uint64_t kept = PinChangesSince(0).next;
    RunMachineTo(5 * LoopClock());
    EXPECT_EQ(PinChangesSince(0).next, kept);
}

TEST_P(PinRecord, KeepsOnlyTheLastChanges) {
    StartPinRecord();
    const std::uint64_t loops = pinChangesKept + 10;
    RunMachineTo(loops * LoopClock());
    const PinChanges found = PinChangesSince(0);
    EXPECT_EQ(found.next, loops + 1);
    EXPECT_EQ(found.dropped, 11u);
    ASSERT_EQ(found.changes.size(), pinChangesKept);
    EXPECT_EQ(found.changes.front().clock, 10 * LoopClock() + 1);
    EXPECT_EQ(found.changes.back().clock, (loops - 1) * LoopClock() + 1);
}

TEST_P(PinRecord, CountsOnThroughAReset) {
    StartPinRecord();
    RunMachineTo(2 * LoopClock());  // ends with P1.2 high
    Reset();
    RunMachineTo(LoopClock());
    EXPECT_EQ(Clocks(PinChangesSince(0)),
              (std::vector<std::uint64_t>{0, 1, LoopClock() + 1, 2 * LoopClock() + 1}));
}

// A second user joins the record running and takes the clock now for its
// start; whichever stops first, the other records on, and only the last
// stop ends the record.
TEST_P(PinRecord, IsSharedByItsUsers) {
    StartPinRecord();
    RunMachineTo(2 * LoopClock());
    const PinRecordPoint joined = StartPinRecord();
    EXPECT_EQ(joined.sequence, 2u);  // the change that holds the levels now
    EXPECT_EQ(joined.clock, 2 * LoopClock());
    RunMachineTo(3 * LoopClock());
    StopPinRecord();
    EXPECT_TRUE(PinRecordOn());
    RunMachineTo(4 * LoopClock());
    EXPECT_EQ(Clocks(PinChangesSince(0)), ExpectedToggles(4));
    EXPECT_EQ(PinRecordNow().clock, 4 * LoopClock());

    StopPinRecord();
    EXPECT_FALSE(PinRecordOn());
    StopPinRecord();  // one too many: nothing to stop
    const PinRecordPoint afresh = StartPinRecord();
    EXPECT_EQ(afresh.sequence, 0u);
    EXPECT_EQ(afresh.clock, 4 * LoopClock());
    EXPECT_EQ(Clocks(PinChangesSince(0)), std::vector<std::uint64_t>{4 * LoopClock()});
}

INSTANTIATE_TEST_SUITE_P(BothModels, PinRecord, ::testing::Values(MachineModel::Designed, MachineModel::At89c2051),
                         [](const auto& model) { return model.param == MachineModel::Designed ? "Designed" : "Part"; });

TEST(PinRecordOnThePart, NotesADriveFromOutsideAtItsCycle) {
    machine = MachineState{};
    InitMachine(MachineModel::At89c2051);
    machine.code[0] = 0x80;  // SJMP $
    machine.code[1] = 0xFE;
    StartPinRecord();
    RunMachineTo(100);
    DrivePin({3, 3}, OutsideDrive::Low);
    const PinChanges found = PinChangesSince(0);
    StopPinRecord();
    ASSERT_EQ(found.changes.size(), 2u);
    EXPECT_EQ(found.changes[1].clock, 100u);
    EXPECT_EQ(found.changes[1].port3, 0xF7);
}

}  // namespace

}  // namespace vardek
