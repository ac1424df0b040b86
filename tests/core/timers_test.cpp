// Timers 0 and 1, one count per tick, in every mode.
#include "tests/core/core_fixture.h"

namespace vardek {

namespace coretest {
namespace {

class TimerTest : public CoreTest {};

// What one timer does, stated once and run on timer 0 and on timer 1.
struct TimerCase {
    const char* name;
    std::uint8_t mode;  // the timer's TMOD nibble: GATE, C/T, M1, M0
    bool run;           // TR
    bool flag;          // TF before
    std::uint8_t tl, th;
    std::uint8_t tlAfter, thAfter;
    bool flagAfter;
    long ticks = 1;
};

// The SFR bytes of one timer.
struct TimerBytes {
    std::uint8_t tl, th, tr, tf;
    int tmodShift;
};
constexpr TimerBytes kTimer0{sfr::TL0, sfr::TH0, 0x10, 0x20, 0};
constexpr TimerBytes kTimer1{sfr::TL1, sfr::TH1, 0x40, 0x80, 4};

// The external interrupt bits, bits 0-3 of TCON: no tick touches them.
constexpr std::uint8_t kInterruptBits = 0x0F;
constexpr std::uint8_t kUntouched = 0x77;

void RunOnTimer(const TimerCase& c, const TimerBytes& t, const TimerBytes& other) {
    machine.iram[sfr::TMOD] = static_cast<std::uint8_t>(c.mode << t.tmodShift);
    machine.iram[sfr::TCON] = static_cast<std::uint8_t>(kInterruptBits | (c.run ? t.tr : 0) | (c.flag ? t.tf : 0));
    machine.iram[t.tl] = c.tl;
    machine.iram[t.th] = c.th;
    machine.iram[other.tl] = kUntouched;
    machine.iram[other.th] = kUntouched;

    for (long i = 0; i < c.ticks; ++i) TickTimers();

    EXPECT_EQ(machine.iram[t.tl], c.tlAfter) << "TL";
    EXPECT_EQ(machine.iram[t.th], c.thAfter) << "TH";
    EXPECT_EQ(machine.iram[sfr::TCON],
              static_cast<std::uint8_t>(kInterruptBits | (c.run ? t.tr : 0) | (c.flagAfter ? t.tf : 0)))
        << "TCON";
    EXPECT_EQ(machine.iram[sfr::TMOD], static_cast<std::uint8_t>(c.mode << t.tmodShift)) << "TMOD";
    EXPECT_EQ(machine.iram[other.tl], kUntouched) << "other timer's TL";
    EXPECT_EQ(machine.iram[other.th], kUntouched) << "other timer's TH";
}

TEST_F(TimerTest, EachModeOnEachTimer) {
    const TimerCase cases[] = {
        // Mode 1, 16 bits.
        {"mode 1 counts", 0x1, true, false, 0x34, 0x12, 0x35, 0x12, false},
        {"mode 1 carries into TH", 0x1, true, false, 0xFF, 0x12, 0x00, 0x13, false},
        {"mode 1 overflows", 0x1, true, false, 0xFF, 0xFF, 0x00, 0x00, true},
        {"mode 1 full period", 0x1, true, false, 0x00, 0x00, 0x00, 0x00, true, 65536},
        {"mode 1 one short of the period", 0x1, true, false, 0x00, 0x00, 0xFF, 0xFF, false, 65535},
        // Mode 2, 8 bits with reload from TH.
        {"mode 2 counts", 0x2, true, false, 0x10, 0x38, 0x11, 0x38, false},
        {"mode 2 reloads", 0x2, true, false, 0xFF, 0x38, 0x38, 0x38, true},
        {"mode 2 reload period", 0x2, true, false, 0xF0, 0xF0, 0xF0, 0xF0, true, 16},
        {"mode 2 reload from FD", 0x2, true, false, 0xFF, 0xFD, 0xFD, 0xFD, true},
        // Mode 0, 13 bits: the low five bits of TL count.
        {"mode 0 keeps five bits of TL", 0x0, true, false, 0xE5, 0x40, 0x06, 0x40, false},
        {"mode 0 carries into TH", 0x0, true, false, 0x1F, 0x40, 0x00, 0x41, false},
        {"mode 0 overflows", 0x0, true, false, 0x1F, 0xFF, 0x00, 0x00, true},
        {"mode 0 overflows from FF", 0x0, true, false, 0xFF, 0xFF, 0x00, 0x00, true},
        {"mode 0 full period", 0x0, true, false, 0x00, 0x00, 0x00, 0x00, true, 8192},
        {"mode 0 one short of the period", 0x0, true, false, 0x00, 0x00, 0x1F, 0xFF, false, 8191},
        // Mode 3: the mode-2 step, then the mode-1 step, on the same timer.
        {"mode 3 advances twice", 0x3, true, false, 0x10, 0x20, 0x12, 0x20, false},
        {"mode 3 second step carries into TH", 0x3, true, false, 0xFE, 0x38, 0x00, 0x39, false},
        {"mode 3 first step reloads", 0x3, true, false, 0xFF, 0x38, 0x39, 0x38, true},
        {"mode 3 second step overflows TH", 0x3, true, false, 0xFE, 0xFF, 0x00, 0x00, true},
        {"mode 3 reload then overflow", 0x3, true, false, 0xFF, 0xFF, 0x00, 0x00, true},
        // When a timer does not count.
        {"stopped", 0x1, false, false, 0xFF, 0xFF, 0xFF, 0xFF, false},
        {"stopped keeps its flag", 0x2, false, true, 0x12, 0x34, 0x12, 0x34, true, 1000},
        {"counter mode never counts", 0x5, true, false, 0xFF, 0xFF, 0xFF, 0xFF, false, 1000},
        {"counter mode 2 never counts", 0x6, true, false, 0xFF, 0x00, 0xFF, 0x00, false, 1000},
        {"GATE is not consulted", 0x9, true, false, 0xFF, 0xFF, 0x00, 0x00, true},
        // A tick only ever sets a flag.
        {"flag stays set without overflow", 0x1, true, true, 0x00, 0x00, 0x01, 0x00, true},
        {"flag stays set on overflow", 0x1, true, true, 0xFF, 0xFF, 0x00, 0x00, true},
    };
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("timer 0");
            ResetMachine();
            RunOnTimer(c, kTimer0, kTimer1);
        }
        {
            SCOPED_TRACE("timer 1");
            ResetMachine();
            RunOnTimer(c, kTimer1, kTimer0);
        }
    }
}

TEST_F(TimerTest, BothTimersOverflowInTheSameTick) {
    machine.iram[sfr::TMOD] = 0x21;  // timer 0 mode 1, timer 1 mode 2
    Tcon() = 0x50;
    machine.iram[sfr::TL0] = 0xFF;
    machine.iram[sfr::TH0] = 0xFF;
    machine.iram[sfr::TL1] = 0xFF;
    machine.iram[sfr::TH1] = 0x80;
    TickTimers();
    EXPECT_EQ(Tcon(), 0xF0);
    EXPECT_EQ(machine.iram[sfr::TL0], 0x00);
    EXPECT_EQ(machine.iram[sfr::TH0], 0x00);
    EXPECT_EQ(machine.iram[sfr::TL1], 0x80);
    EXPECT_EQ(machine.iram[sfr::TH1], 0x80);
}

TEST_F(TimerTest, WithBothRunBitsClearNothingCountsWhateverTheModes) {
    for (int tmod = 0; tmod < 256; ++tmod) {
        ResetMachine();
        machine.iram[sfr::TMOD] = static_cast<std::uint8_t>(tmod);
        Tcon() = 0x0F;
        for (std::uint8_t r : {sfr::TL0, sfr::TH0, sfr::TL1, sfr::TH1}) machine.iram[r] = 0xFF;
        TickTimers();
        SCOPED_TRACE(tmod);
        EXPECT_EQ(Tcon(), 0x0F);
        for (std::uint8_t r : {sfr::TL0, sfr::TH0, sfr::TL1, sfr::TH1}) EXPECT_EQ(machine.iram[r], 0xFF);
    }
}

// Mode 3 is a plain double step of the one timer: timer 0's TH0 does not
// run on TR1, and timer 1 keeps counting with its own bytes.
TEST_F(TimerTest, ModeThreeDoesNotBorrowTheOtherTimersControlBits) {
    machine.iram[sfr::TMOD] = 0x03;  // timer 0 mode 3, timer 1 mode 0
    Tcon() = 0x40;                   // TR1 only
    machine.iram[sfr::TH0] = 0xFF;
    machine.iram[sfr::TL0] = 0xFF;
    machine.iram[sfr::TL1] = 0x05;
    TickTimers();
    EXPECT_EQ(machine.iram[sfr::TH0], 0xFF);
    EXPECT_EQ(machine.iram[sfr::TL0], 0xFF);
    EXPECT_EQ(machine.iram[sfr::TL1], 0x06);
    EXPECT_EQ(Tcon(), 0x40);
}

// The unit keeps no state: it reads TMOD and TCON afresh at every tick.
TEST_F(TimerTest, FirmwareWritesTakeEffectAtTheNextTick) {
    machine.iram[sfr::TMOD] = 0x01;
    Tcon() = 0x10;
    TickTimers();
    EXPECT_EQ(machine.iram[sfr::TL0], 0x01);
    Tcon() = 0x00;
    TickTimers();
    EXPECT_EQ(machine.iram[sfr::TL0], 0x01);
    machine.iram[sfr::TMOD] = 0x02;
    machine.iram[sfr::TH0] = 0x80;
    machine.iram[sfr::TL0] = 0xFF;
    Tcon() = 0x10;
    TickTimers();
    EXPECT_EQ(machine.iram[sfr::TL0], 0x80);
}

}  // namespace
}  // namespace coretest

}  // namespace vardek
