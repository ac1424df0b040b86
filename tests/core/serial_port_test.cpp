// The AT89C2051's serial port, single-stepped: the instants of TI and RI in
// every mode, the frames on TXD and RXD bit by bit, the receive rules, the
// serial interrupt, and the rate the firmware set up as text.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/machine.h"
#include "core/run_machine.h"
#include "core/serial_port.h"

namespace vardek {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t TCON = 0x88, TMOD = 0x89, TL1 = 0x8B, TH1 = 0x8D, PCON = 0x87, SCON = 0x98, SBUF = 0x99;
constexpr std::uint8_t P3 = 0xB0, IE = 0xA8, SP = 0x81, ACC = 0xE0;
constexpr std::uint8_t TR1 = 0x40, SMOD = 0x80, REN = 0x10, SM2 = 0x20, TB8 = 0x08, RB8 = 0x04, TI = 0x02, RI = 0x01;
constexpr std::uint8_t RXD = 0x01, TXD = 0x02;
constexpr std::uint8_t RETI = 0x32;
const Bytes movSbufA = {0xF5, 0x99};  // MOV SBUF,A: one cycle

constexpr std::uint32_t mhz12 = 12'000'000, mhz11 = 11'059'200;

// The port set up as a firmware would, timer 1 in mode 2 with TL1 = TH1 so
// that its overflows come every 256 - TH1 cycles from cycle 0; program
// memory is NOPs, with RETI at every vector.
void Start(unsigned mode, bool smod, std::uint8_t th1, std::uint8_t sconExtra = 0) {
    machine = MachineState{};
    InitMachine(MachineModel::At89c2051);
    for (std::uint16_t vector = 0x03; vector <= 0x23; vector += 8) machine.code[vector] = RETI;
    machine.iram[TMOD] = 0x20;
    machine.iram[TH1] = machine.iram[TL1] = th1;
    machine.iram[TCON] = TR1;
    machine.iram[PCON] = smod ? SMOD : 0;
    machine.iram[SCON] = static_cast<std::uint8_t>(mode << 6 | sconExtra);
}

void Program(const Bytes& bytes) {
    std::uint16_t at = 0x0100;
    for (std::uint8_t b : bytes) machine.code[at++] = b;
    machine.pc = 0x0100;
}

// Steps (NOPs after the program, one cycle each) until `done`; the cycle
// count then.
template <class Condition>
std::optional<std::uint64_t> StepUntil(Condition done, std::uint64_t limit = 20000) {
    while (machine.cycles < limit) {
        StepMachine();
        if (done()) return machine.cycles;
    }
    return std::nullopt;
}

// One row: the machine cycles from the end of a one-cycle write to SBUF to
// TI and to the start bit on TXD, from the far end's start bit on RXD to
// RI, and the text of the rate.
struct InstantCase {
    const char* name;
    std::uint32_t crystal;
    unsigned mode;
    bool smod;
    std::uint8_t th1;
    std::uint64_t startBit, ti, ri;
    const char* text;
};

class SerialInstants : public ::testing::TestWithParam<InstantCase> {};

TEST_P(SerialInstants, TransmitAndReceive) {
    const InstantCase& c = GetParam();
    Start(c.mode, c.smod, c.th1);
    Program(movSbufA);
    machine.iram[ACC] = 0x5A;
    const auto ti = StepUntil([] { return (machine.iram[SCON] & TI) != 0; });
    ASSERT_TRUE(ti);
    constexpr std::uint64_t writeEnd = 1;
    EXPECT_EQ(*ti - writeEnd, c.ti);
    const SerialOutput sent = SerialSentSince(0);
    ASSERT_EQ(sent.bytes.size(), 1u);
    EXPECT_EQ(sent.bytes[0].value, 0x5A);
    EXPECT_EQ(sent.bytes[0].startCycle - writeEnd, c.startBit);
    EXPECT_EQ(DescribeSerialFormat(c.crystal).text, c.text);

    Start(c.mode, c.smod, c.th1, REN);
    Program({});
    const std::uint8_t value = 0xA5;
    ASSERT_EQ(QueueSerialInput({&value, 1}), 1u);
    const auto edge = StepUntil([] { return (machine.iram[P3] & RXD) == 0; });
    ASSERT_TRUE(edge);
    const auto ri = StepUntil([] { return (machine.iram[SCON] & RI) != 0; });
    ASSERT_TRUE(ri);
    EXPECT_EQ(*ri - *edge, c.ri);
    EXPECT_EQ(machine.iram[SBUF], value);
    EXPECT_NE(machine.iram[SCON] & RB8, 0) << "the stop bit, or the far end's ninth bit";
}

// Mode 1 and 3: a bit is 16 ticks of timer 1's overflows, halved unless
// SMOD; mode 2: 16 ticks of 3 (6 with SMOD) a machine cycle.
INSTANTIATE_TEST_SUITE_P(
    Modes, SerialInstants,
    ::testing::Values(InstantCase{"Mode1At11MHz", mhz11, 1, false, 0xFD, 96, 960, 912, "9600 8N1"},
                      InstantCase{"Mode1At12MHzIsOff", mhz12, 1, false, 0xFD, 96, 960, 912,
                                  "10417 baud: 8.5 % off 9600"},
                      InstantCase{"Mode1Smod", mhz11, 1, true, 0xFD, 48, 480, 456, "19200 8N1"},
                      InstantCase{"Mode1At12MHz4800", mhz12, 1, true, 0xF3, 208, 2080, 1976, "4800 8N1"},
                      InstantCase{"Mode1At12MHz1200", mhz12, 1, false, 0xE6, 832, 8320, 7904, "1200 8N1"},
                      InstantCase{"Mode3", mhz11, 3, false, 0xFD, 96, 1056, 912, "9600 9N1"},
                      InstantCase{"Mode3Smod", mhz11, 3, true, 0xFD, 48, 528, 456, "19200 9N1"},
                      InstantCase{"Mode2", mhz12, 2, false, 0xFD, 6, 59, 50, "187500 baud: 62.8 % off 115200"},
                      InstantCase{"Mode2Smod", mhz11, 2, true, 0xFD, 3, 30, 25, "345600 baud: 200.0 % off 115200"}),
    [](const auto& param) { return std::string(param.param.name); });

// Mode 0: the byte on RXD at one bit a machine cycle, TI (or RI) ten
// cycles after the write that started it.
TEST(SerialPort, Mode0ShiftsOneBitAMachineCycle) {
    Start(0, false, 0xFD);
    Program(movSbufA);
    machine.iram[ACC] = 0x35;
    std::vector<int> rxd;
    while (machine.cycles < 11) {
        StepMachine();
        rxd.push_back((machine.iram[P3] & RXD) != 0);
        if (machine.cycles < 11) {
            EXPECT_EQ(machine.iram[SCON] & TI, 0) << machine.cycles;
        }
    }
    EXPECT_NE(machine.iram[SCON] & TI, 0);
    // At cycles 1 .. 11: high, then 0x35 LSB first, then high again.
    EXPECT_EQ(rxd, (std::vector<int>{1, 1, 0, 1, 0, 1, 1, 0, 0, 1, 1}));
    EXPECT_NE(machine.iram[P3] & TXD, 0);
    EXPECT_EQ(DescribeSerialFormat(mhz12).text, "1000000 bit/s shift register");

    Start(0, false, 0xFD);
    Program({0x75, 0x98, REN});  // MOV SCON,#10h: two cycles
    const std::uint8_t value = 0xC3;
    QueueSerialInput({&value, 1});
    const auto ri = StepUntil([] { return (machine.iram[SCON] & RI) != 0; });
    ASSERT_TRUE(ri);
    EXPECT_EQ(*ri, 2u + 10u);
    EXPECT_EQ(machine.iram[SBUF], value);
    EXPECT_EQ(SerialInputWaiting(), 0u);
}

// The level of `pin` at every cycle boundary up to `cycles`, as the
// cycles at which it changes.
std::vector<std::pair<std::uint64_t, int>> Edges(std::uint8_t pin, std::uint64_t cycles) {
    std::vector<std::pair<std::uint64_t, int>> edges;
    int level = (machine.iram[P3] & pin) != 0;
    while (machine.cycles < cycles) {
        StepMachine();
        const int now = (machine.iram[P3] & pin) != 0;
        if (now != level) edges.emplace_back(machine.cycles, now);
        level = now;
    }
    return edges;
}

// 0x35 = 0011 0101: start 0, then 1 0 1 0 1 1 0 0, stop 1, 48 cycles a bit.
TEST(SerialPort, FramesOnTxdAndRxdBitByBit) {
    Start(1, true, 0xFD);
    Program(movSbufA);
    machine.iram[ACC] = 0x35;
    const std::vector<std::pair<std::uint64_t, int>> transmitted = {
        {49, 0}, {97, 1}, {145, 0}, {193, 1}, {241, 0}, {289, 1}, {385, 0}, {481, 1}};
    EXPECT_EQ(Edges(TXD, 700), transmitted);

    // Mode 3, ninth bit 0: the far end's edges are at its ticks, every 48 cycles from cycle 3.
    Start(3, true, 0xFD, REN);
    Program({});
    const std::uint8_t value = 0x35;
    QueueSerialInput({&value, 1}, false);
    const std::vector<std::pair<std::uint64_t, int>> received = {
        {3, 0}, {51, 1}, {99, 0}, {147, 1}, {195, 0}, {243, 1}, {339, 0}, {483, 1}};
    EXPECT_EQ(Edges(RXD, 700), received);
    EXPECT_EQ(machine.iram[SBUF], value);
    EXPECT_EQ(machine.iram[SCON] & RB8, 0);
}

// Bits on P3.1 and P3.0 are the AND of the port latch and the serial
// line: MOV P3,#0FFh in the middle of a 0 bit leaves the bit on the line,
// whether the port sends it (TXD) or the far end does (RXD).
TEST(SerialPort, WritingP3MidFrameLeavesTheFrameAlone) {
    const Bytes nops(58, 0x00);
    Bytes program = movSbufA;
    program.insert(program.end(), nops.begin(), nops.end());
    for (std::uint8_t b : {0x75, 0xB0, 0xFF}) program.push_back(b);  // at cycle 59, in the start bit
    Start(1, true, 0xFD);
    Program(program);
    machine.iram[ACC] = 0x35;
    EXPECT_EQ(Edges(TXD, 700), (std::vector<std::pair<std::uint64_t, int>>{
                                   {49, 0}, {97, 1}, {145, 0}, {193, 1}, {241, 0}, {289, 1}, {385, 0}, {481, 1}}));

    Start(1, true, 0xFD, REN);
    Program(Bytes(program.begin() + 2, program.end()));  // at cycle 58, in the far end's data bit 1
    const std::uint8_t zero = 0x00;
    QueueSerialInput({&zero, 1});
    EXPECT_EQ(Edges(RXD, 700), (std::vector<std::pair<std::uint64_t, int>>{{3, 0}, {435, 1}}));
    EXPECT_NE(machine.iram[SCON] & RI, 0);
    EXPECT_EQ(machine.iram[SBUF], 0x00);
}

// A write to TH1 speeds timer 1 up from its next reload: the bit whose
// rollover comes inside the writing instruction starts at the new rate.
// Overflows every 3 cycles until MOV TH1,#0FFh at cycle 92, then every
// cycle from 93: tick 32 (bit 1) at 94, not 96.
TEST(SerialPort, ATimer1WriteMidFrameMovesTheNextBit) {
    Bytes program = movSbufA;
    program.resize(program.size() + 91, 0x00);
    for (std::uint8_t b : {0x75, 0x8D, 0xFF}) program.push_back(b);
    Start(1, true, 0xFD);
    Program(program);
    machine.iram[ACC] = 0x35;
    EXPECT_EQ(Edges(TXD, 130), (std::vector<std::pair<std::uint64_t, int>>{{49, 0}, {95, 1}, {111, 0}, {127, 1}}));
}

TEST(SerialPort, Mode3SendsTb8AsTheNinthBit) {
    Start(3, true, 0xFD, TB8);
    Program(movSbufA);
    machine.iram[ACC] = 0x00;
    const auto edges = Edges(TXD, 700);
    // Start and eight zeros, then TB8 and the stop bit high from bit 9.
    EXPECT_EQ(edges, (std::vector<std::pair<std::uint64_t, int>>{{49, 0}, {49 + 9 * 48, 1}}));
    EXPECT_TRUE(SerialSentSince(0).bytes.at(0).ninthBit);
}

// Bytes queued for the far end follow one another at the firmware's rate:
// a start bit every ten bit times.
TEST(SerialPort, QueuedBytesArriveBackToBack) {
    Start(1, true, 0xFD, REN);
    Program({});
    const Bytes text = {'o', 'k'};
    QueueSerialInput(text);
    std::vector<std::uint64_t> falls;
    for (const auto& [cycle, level] : Edges(RXD, 1200))
        if (level == 0 && (falls.empty() || cycle - falls.back() >= 480)) falls.push_back(cycle);
    EXPECT_EQ(falls, (std::vector<std::uint64_t>{3, 483}));
    EXPECT_EQ(machine.iram[SBUF], 'o');
    EXPECT_EQ(SerialFramesLost(), 1u) << "'k' found RI still set";
}

// REN set and cleared again before the far end's byte is through: the
// byte waits for the next REN, whole, however far it had got.
TEST(SerialPort, AShortRenPulseKeepsTheQueuedByte) {
    for (std::size_t pulse : {0u, 30u, 200u}) {
        SCOPED_TRACE("REN for " + std::to_string(pulse + 1) + " cycles");
        Start(1, true, 0xFD);
        Bytes program = {0xD2, 0x9C};  // SETB REN
        program.resize(program.size() + pulse, 0x00);
        for (std::uint8_t b : {0xC2, 0x9C}) program.push_back(b);  // CLR REN
        program.resize(program.size() + 600, 0x00);
        for (std::uint8_t b : {0xD2, 0x9C}) program.push_back(b);
        Program(program);
        const std::uint8_t value = 'A';
        QueueSerialInput({&value, 1});
        ASSERT_TRUE(StepUntil([] { return (machine.iram[SCON] & RI) != 0; }, 3000));
        EXPECT_GT(machine.cycles, 600u) << "received only after the second SETB REN";
        EXPECT_EQ(machine.iram[SBUF], value);
        EXPECT_EQ(SerialInputWaiting(), 0u);
    }
}

// SM2: in mode 1 a frame needs its stop bit; in mode 3 the ninth bit.
struct Sm2Case {
    const char* name;
    unsigned mode;
    bool ninth;
    bool loaded;
};

class MultiprocessorRule : public ::testing::TestWithParam<Sm2Case> {};

TEST_P(MultiprocessorRule, LoadsOnlyWithTheDecidingBitSet) {
    const Sm2Case& c = GetParam();
    Start(c.mode, true, 0xFD, REN | SM2);
    Program({});
    const std::uint8_t value = 0x42;
    QueueSerialInput({&value, 1}, c.ninth);
    StepUntil([] { return false; }, 700);
    EXPECT_EQ((machine.iram[SCON] & RI) != 0, c.loaded);
    EXPECT_EQ(machine.iram[SBUF], c.loaded ? value : 0);
}

INSTANTIATE_TEST_SUITE_P(Sm2, MultiprocessorRule,
                         ::testing::Values(Sm2Case{"Mode1StopBit", 1, false, true},
                                           Sm2Case{"Mode3NinthSet", 3, true, true},
                                           Sm2Case{"Mode3NinthClear", 3, false, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(SerialPort, SbufReadsTheReceiveBuffer) {
    Start(1, true, 0xFD, REN);
    const std::uint8_t value = 0x99;
    QueueSerialInput({&value, 1});
    Program({0x75, 0x99, 0x41, 0xE5, 0x99});  // MOV SBUF,#41h; MOV A,SBUF
    StepMachine();
    StepMachine();
    EXPECT_EQ(machine.iram[ACC], 0x00) << "nothing received yet";
    StepUntil([] { return (machine.iram[SCON] & RI) != 0; });
    EXPECT_EQ(machine.iram[SBUF], value);
    EXPECT_EQ(SerialSentSince(0).bytes.at(0).value, 0x41);
}

// A start bit that reads 1 in its middle is no start: the receiver waits
// for the next falling edge.
TEST(SerialPort, ShortLowOnRxdIsNoStartBit) {
    Start(1, false, 0xFD, REN);
    Program({0xC2, 0xB0, 0xD2, 0xB0});  // CLR P3.0; SETB P3.0
    StepUntil([] { return false; }, 2000);
    EXPECT_EQ(machine.iram[SCON] & RI, 0);
}

// TI requests the interrupt at 0x23 as the other flags do: polled in the
// cycle after it rises.
TEST(SerialPort, TiVectorsTo0x23) {
    Start(1, true, 0xFD);
    machine.iram[IE] = 0x90;  // EA, ES
    machine.iram[SP] = 0x30;
    Program(movSbufA);
    const auto vectored = StepUntil([] { return machine.pc == 0x0023; });
    ASSERT_TRUE(vectored);
    EXPECT_EQ(*vectored, 481u + 1u + 2u) << "TI at 481, a NOP, the vector's two cycles";
    EXPECT_NE(machine.iram[SCON] & TI, 0) << "left for the handler to clear";
}

TEST(SerialPort, NoBaudClockWhileTimer1Stops) {
    Start(1, false, 0xFD);
    machine.iram[TCON] = 0;
    EXPECT_EQ(DescribeSerialFormat(mhz12).text, "no baud clock: timer 1 does not count");
    Program(movSbufA);
    EXPECT_FALSE(StepUntil([] { return (machine.iram[SCON] & TI) != 0; }, 5000));
}

TEST(SerialPort, OutputKeepsTheLastMebibyte) {
    Start(0, false, 0xFD);
    // MOV SBUF,A; JNB TI,$; CLR TI; SJMP back
    Program({0xF5, 0x99, 0x30, 0x99, 0xFD, 0xC2, 0x99, 0x80, 0xF7});
    RunMachineTo(40);
    const SerialOutput first = SerialSentSince(0);
    ASSERT_GE(first.bytes.size(), 1u);
    EXPECT_EQ(first.dropped, 0u);
    EXPECT_EQ(SerialSentSince(first.next).bytes.size(), 0u);
    // A byte every 16 cycles: 1 MiB and some in 20 M cycles.
    RunMachineTo(20'000'000);
    const SerialOutput all = SerialSentSince(0);
    EXPECT_EQ(all.bytes.size(), serialOutputKept);
    EXPECT_EQ(all.dropped + all.bytes.size(), all.next);
    EXPECT_GT(all.dropped, 0u);
}

TEST(SerialPort, DesignedMachineHasNoPort) {
    machine = MachineState{};
    InitMachine(MachineModel::Designed);
    machine.iram[SCON] = 0x50;
    Program({0x75, 0x99, 0x41, 0xE5, 0x99});
    StepMachine();
    StepMachine();
    EXPECT_EQ(machine.iram[ACC], 0x41) << "SBUF is a plain byte";
    EXPECT_TRUE(SerialSentSince(0).bytes.empty());
}

}  // namespace

}  // namespace vardek
