// C programs built by SDCC with __interrupt handlers, run on the AT89C2051
// model as the run loop runs it (RunMachineTo): each ends in a known state
// that only the part's interrupts and machine-cycle timers lead to.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/machine.h"
#include "core/run_machine.h"
#include "core/serial_port.h"

namespace vardek {

namespace {

constexpr std::uint8_t done = 0xA5;  // what each program writes to P1 at its end
constexpr std::uint8_t P1 = 0x90, P3 = 0xB0;

std::vector<std::uint8_t> ReadImage(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void StartPart(const char* image) {
    const std::vector<std::uint8_t> bytes = ReadImage(image);
    ASSERT_FALSE(bytes.empty()) << image;
    machine = MachineState{};
    InitMachine(MachineModel::At89c2051);
    ASSERT_EQ(LoadCodeBytes(bytes).status, ImageLoadResult::Status::Loaded);
}

// Runs in steps of `resolution` cycles until P1 reads `done`; the cycle
// count then, or nullopt when `limit` cycles pass first.
std::optional<std::uint64_t> CyclesUntilDone(std::uint64_t limit, std::uint64_t resolution) {
    while (machine.cycles < limit) {
        RunMachineTo(machine.cycles + resolution);
        if (machine.iram[P1] == done) return machine.cycles;
    }
    return std::nullopt;
}

TEST(PartPrograms, TimerInterruptCountsFiftyOverflowsOfMachineCycles) {
    StartPart(TIMER_OVERFLOWS_IMAGE);
    const auto finished = CyclesUntilDone(4'000'000, 100);
    ASSERT_TRUE(finished) << "never finished";
    EXPECT_EQ(machine.iram[0x78], 50);
    // 50 overflows of 65,536 cycles, plus the start-up before TR0.
    EXPECT_GE(*finished, 50u * 65536u);
    EXPECT_LE(*finished, 50u * 65536u + 1000u);
    EXPECT_EQ(machine.inService, 0);
}

TEST(PartPrograms, HighLevelBeatsInterruptTheLowLevelTicks) {
    StartPart(TWO_LEVELS_IMAGE);
    ASSERT_TRUE(CyclesUntilDone(200'000, 100)) << "never finished";
    const int ticks = machine.iram[0x78];
    const int beats = machine.iram[0x79];
    const int preempted = machine.iram[0x7A];
    EXPECT_EQ(beats, 20);
    EXPECT_GT(preempted, 0) << "no beat came in the middle of a tick";
    EXPECT_LT(preempted, 20);
    // 20 beats of 1,000 cycles and a tick every 250.
    EXPECT_NEAR(ticks, 80, 3);
    EXPECT_EQ(machine.inService, 0);
}

TEST(PartPrograms, SerialAndExternalInterruptsAreTaken) {
    StartPart(PINS_AND_SERIAL_IMAGE);
    ASSERT_TRUE(CyclesUntilDone(100'000, 100)) << "never finished";
    EXPECT_EQ(machine.iram[0x79], 10) << "serial interrupts";

    // The host drives P3.2: five falling edges, one of them held low long.
    for (int pulse = 0; pulse < 5; ++pulse) {
        machine.iram[P3] &= 0xFB;
        RunMachineTo(machine.cycles + (pulse == 2 ? 5000 : 50));
        machine.iram[P3] |= 0x04;
        RunMachineTo(machine.cycles + 50);
    }
    EXPECT_EQ(machine.iram[0x78], 5) << "falling edges";
}

std::string SentText() {
    std::string text;
    for (const SentByte& sent : SerialSentSince(0).bytes) text += static_cast<char>(sent.value);
    return text;
}

// Cycles from each byte's start bit to the next one's.
std::vector<std::uint64_t> Spacings() {
    const std::vector<SentByte> bytes = SerialSentSince(0).bytes;
    std::vector<std::uint64_t> spacings;
    for (std::size_t k = 1; k < bytes.size(); ++k) spacings.push_back(bytes[k].startCycle - bytes[k - 1].startCycle);
    return spacings;
}

// 9600 baud from 11.0592 MHz: a bit is 96 machine cycles, a frame 960. A
// byte written right after TI (the start of the stop bit) starts at the
// next rollover, the end of the stop bit: back to back.
constexpr std::uint64_t bitCycles = 96, frameCycles = 960;

TEST(PartPrograms, PrintfThroughAPolledPutchar) {
    StartPart(POLLED_PRINTF_IMAGE);
    const auto finished = CyclesUntilDone(100'000, 10);
    ASSERT_TRUE(finished) << "never finished";
    EXPECT_EQ(SentText(), "ding 2051 dong\n");
    std::vector<std::uint64_t> expected(14, frameCycles);
    expected[4] = frameCycles + 2 * bitCycles;  // the number's conversion takes two bit times
    EXPECT_EQ(Spacings(), expected);
    const SentByte last = SerialSentSince(0).bytes.back();
    EXPECT_LT(SerialSentSince(0).bytes.front().startCycle, 1000u);
    // Done soon after the last TI, at the start of its stop bit: putchar and
    // printf return.
    EXPECT_GE(*finished, last.startCycle + 9 * bitCycles);
    EXPECT_LE(*finished, last.startCycle + 9 * bitCycles + 100);
}

TEST(PartPrograms, PrintfThroughAnInterruptDrivenRing) {
    StartPart(RING_PRINTF_IMAGE);
    ASSERT_TRUE(CyclesUntilDone(100'000, 10)) << "never finished";
    EXPECT_EQ(SentText(), "ring 7 of BEEF\n");
    EXPECT_EQ(Spacings(), std::vector<std::uint64_t>(14, frameCycles)) << "the ring keeps the line busy";
    EXPECT_EQ(machine.inService, 0);
}

}  // namespace

}  // namespace vardek
