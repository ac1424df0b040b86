// The emulated MCS-51 microcontroller (AT89C2051 class): one global record
// holding program memory, internal data space with the SFR bytes, external
// data memory, the opcode table and the scratch fields the handlers share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vardek {

// Executes one instruction against `machine`: entered with pc at its opcode
// byte, leaves pc at the next instruction or the branch target.
using OpcodeHandler = void (*)();

// The same instruction in the form a run of many steps calls: given pc,
// the address of its opcode byte, it returns the address of the next
// instruction or the branch target. The run keeps pc in a register from one
// instruction to the next, instead of a store to machine.pc and a reload
// of it between every two instructions.
using PcHandler = unsigned (*)(unsigned pc);

// Which machine runs the firmware. The designed machine takes one step per
// instruction with one timer count after it and no interrupts; the part is
// the AT89C2051 itself: machine cycles from the instruction set table,
// timers counting machine cycles, five interrupt sources, 128 bytes of RAM.
enum class MachineModel : std::uint8_t { Designed, At89c2051 };

namespace timer_detail {

// How one counter of the timer unit advances while nothing that steers it
// (TCON, TMOD, the gate pins) changes. A timer in mode 3 on the part is two
// byte counters; `Stepwise` is the designed machine's mode 3, counted one
// tick at a time.
enum class CountKind : std::uint8_t { Idle, Mode0, Mode1, Mode2, Byte, Stepwise };

struct CounterPlan {
    CountKind kind;
    std::uint8_t low;   // TLx, or the one byte of a Byte counter
    std::uint8_t high;  // THx
    std::uint8_t flag;  // the TCON flag its overflow raises, 0 for none
};

}  // namespace timer_detail

// While a run goes at full speed (`lagging`), the timers are counted
// lazily: TL0/TH0/TL1/TH1 hold their counts as of `countedTo` (on the timer
// clock: steps on the designed machine, machine cycles on the part) and are
// brought up to date before anything reads or writes them. The overflow
// flags are always exact: an overflow is an event the run loop stops at.
// Between runs, and while single steps go, the timer bytes are up to date.
struct LazyTimers {
    bool lagging;
    std::uint64_t countedTo;
    std::uint64_t overflowAt;  // timer clock at which the next flag rises
    timer_detail::CounterPlan plans[3];
};

namespace serial_detail {

// A frame on its way through one side of the part's serial port (the
// transmitter, the far end driving RXD, the receiver): its bits in line
// order, LSB first, and the next one to act on. Bit k falls at origin + 16k
// on the port's 16x bit clock, or at origin + 1 + k machine cycles in mode 0.
struct Frame {
    bool active;
    std::uint8_t count;  // bits (or steps) in the frame
    std::uint8_t next;
    std::uint16_t bits;
    std::uint64_t origin;
};

}  // namespace serial_detail

// The AT89C2051's serial port. Its events (bit edges on TXD and RXD, TI,
// RI) are worked out in advance from the 16x bit clock, which counts
// timer 1's overflows (modes 1 and 3) or the oscillator (mode 2), and run
// when the machine clock reaches them, as the timers' overflows do.
struct SerialPort {
    std::uint64_t nextEventAt;  // machine cycle by which the next event has taken effect
    std::uint64_t writeAt;      // end of an instruction that wrote a port SFR, or never
    bool written;               // the instruction running now wrote one
    bool sbufWritten;           // ... and it was SBUF, whose new value is in iram until writeAt is set
    std::uint8_t writtenSfr;    // ... the address it wrote
    std::uint16_t farEndByte;   // the far end's byte on RXD now: ninth bit << 8 | byte
    std::uint8_t sbufValue;     // the byte the firmware last wrote to SBUF, to send
    std::uint8_t receiveBuffer; // SBUF as the firmware reads it
    std::uint8_t mode;          // the SCON mode the frames in progress were started in
    bool halfTick;              // SMOD = 0: an odd timer 1 overflow waits for its pair
    bool lastRxd;               // RXD as last seen, for the start bit's falling edge
    std::uint64_t ticks;        // the 16x bit clock, counted to ticksAt
    std::uint64_t ticksAt;
    std::uint64_t overflowsAt;  // timer1Overflows at ticksAt
    std::uint64_t transmitDueAt;  // the transmitter's next bit, as foreseen before its rollover came
    serial_detail::Frame transmit, farEnd, receive;
};

// The part's ports P1 and P3 behind their SFR bytes, which hold the level
// each pin reads: the latch the firmware wrote, ANDed with what the world
// outside and the serial port do to the pin (a quasi-bidirectional pin is
// only pulled up by its latch's 1, so anything may pull it low).
struct PortPins {
    std::uint8_t latch[2];       // P1, P3
    std::uint8_t pulledLow[2];   // pins the world outside drives low
    std::uint8_t drivenHigh[2];  // ... or high (a difference only where no pull-up is)
    std::uint8_t lineLow;        // P3 pins the serial port holds low: TXD, RXD, its far end on RXD
    std::uint8_t analogSet;      // bit k: AINk (P1.k) has a voltage from outside
    std::uint8_t writtenPorts;   // bit 0 P1, bit 1 P3: the instruction running now writes its latch
    bool comparator;             // P3.6 as it reads now
    bool comparatorNext;         // what it turns to at comparatorAt
    std::uint64_t comparatorAt;  // machine cycle by which it has; never when no change is on its way
    double volts[2];
};

struct MachineState {
    std::uint8_t bitByte;        // iram address of the last decoded bit operand
    std::uint8_t inService;      // interrupt in-service levels (bit 0 low, bit 1 high)
    std::uint8_t bitMask;        // one-bit mask of the last decoded bit operand
    OpcodeHandler opcodes[256];  // the opcode table
    std::uint16_t pc;
    std::uint8_t xram[65536];  // external data memory (MOVX)
    std::uint8_t latch[4];     // latch[0]: second operand of ADD/ADDC/SUBB
    std::uint8_t iram[256];    // 0x00-0x7F RAM, 0x80-0xFF SFR bytes
    std::uint8_t parity[256];  // parity[v] = odd number of set bits in v
    std::uint8_t code[65536];  // program memory
    std::uint16_t mulProduct;  // product of the last MUL AB

    MachineModel model;
    // The run loop stores the clock on every instruction. A load whose
    // address matches a store still in flight in its low 12 bits waits for
    // it, so the counters sit where they match program memory at 0x0F82
    // (and the upper half of the parity table), which firmware loops and
    // the run at full speed leave alone, and not the bytes those loops read.
    std::uint8_t clockPlacement[3967];
    std::uint64_t steps;   // instructions executed since reset
    std::uint64_t cycles;  // machine cycles since reset, by the instruction set table
    LazyTimers timers;
    // Per SFR address: what an access must do first (sfrWatch* bits below).
    std::uint8_t sfrWatch[256];
    // The run loop runs an instruction at full speed only while its end on
    // the timer clock is at most this; watched accesses drop it to 0.
    std::uint64_t fastLimit;
    bool rescheduleNeeded;      // a watched SFR was written: plan the timers anew
    bool finishPending;         // the part: finish this instruction cycle by cycle
    bool interruptHold;         // the part: this instruction is RETI or writes IE/IP
    std::uint8_t lastPins;      // the part: P3 as sampled in the last machine cycle
    std::uint8_t voidByte;      // the part: what @Ri and the stack reach at 0x80 and above
    PcHandler pcHandlers[256];  // the opcode table in the form the run loop calls
    SerialPort serial;          // the part's UART
    // Every overflow of timer 1 since reset, flag or not: the serial port
    // takes its baud clock from them. Counted with the timers.
    std::uint64_t timer1Overflows;
    PortPins pins;  // the part only
    // The highest SP a push, a call or an interrupt has left since reset:
    // the stack's high-water mark.
    std::uint8_t stackHigh;
    // The part's power: the cycles it spent idle and powered down since
    // power-on (the clock goes on in both), and the RST pin held high.
    std::uint64_t idleCycles;
    std::uint64_t powerDownCycles;
    bool resetPinHeld;
};

static_assert((offsetof(MachineState, steps) - offsetof(MachineState, code)) % 4096 == 0x0F82,
              "clockPlacement must put the run's clock beside program memory at 0x0F82, modulo 4096");

// sfrWatch bits.
inline constexpr std::uint8_t sfrWatchRead = 0x01;   // a read needs the timers brought up to date
inline constexpr std::uint8_t sfrWatchWrite = 0x02;  // a write changes the timers or the interrupts
inline constexpr std::uint8_t sfrWatchLatch = 0x04;  // a port whose pins may read other than its latch
inline constexpr std::uint8_t sfrWatchRecord = 0x08;  // the designed machine: a port the pin record watches

// The one machine. Zero at program start (static storage).
extern MachineState machine;

// SFR addresses in iram.
namespace sfr {
inline constexpr std::uint8_t P0 = 0x80;
inline constexpr std::uint8_t SP = 0x81;
inline constexpr std::uint8_t DPL = 0x82;
inline constexpr std::uint8_t DPH = 0x83;
inline constexpr std::uint8_t PCON = 0x87;
inline constexpr std::uint8_t TCON = 0x88;
inline constexpr std::uint8_t TMOD = 0x89;
inline constexpr std::uint8_t TL0 = 0x8A;
inline constexpr std::uint8_t TL1 = 0x8B;
inline constexpr std::uint8_t TH0 = 0x8C;
inline constexpr std::uint8_t TH1 = 0x8D;
inline constexpr std::uint8_t P1 = 0x90;
inline constexpr std::uint8_t SCON = 0x98;
inline constexpr std::uint8_t SBUF = 0x99;
inline constexpr std::uint8_t P2 = 0xA0;
inline constexpr std::uint8_t IE = 0xA8;
inline constexpr std::uint8_t P3 = 0xB0;
inline constexpr std::uint8_t IP = 0xB8;
inline constexpr std::uint8_t PSW = 0xD0;
inline constexpr std::uint8_t ACC = 0xE0;
inline constexpr std::uint8_t B = 0xF0;
}  // namespace sfr

// PSW bits.
namespace psw {
inline constexpr std::uint8_t CY = 0x80;
inline constexpr std::uint8_t AC = 0x40;
inline constexpr std::uint8_t F0 = 0x20;
inline constexpr std::uint8_t RS1 = 0x10;
inline constexpr std::uint8_t RS0 = 0x08;
inline constexpr std::uint8_t OV = 0x04;
inline constexpr std::uint8_t P = 0x01;
}  // namespace psw

// TCON bits.
namespace tcon {
inline constexpr std::uint8_t IT0 = 0x01;
inline constexpr std::uint8_t IE0 = 0x02;
inline constexpr std::uint8_t IT1 = 0x04;
inline constexpr std::uint8_t IE1 = 0x08;
inline constexpr std::uint8_t TR0 = 0x10;
inline constexpr std::uint8_t TF0 = 0x20;
inline constexpr std::uint8_t TR1 = 0x40;
inline constexpr std::uint8_t TF1 = 0x80;
}  // namespace tcon

// IE bits (IP has the same layout without EA).
namespace ie {
inline constexpr std::uint8_t EX0 = 0x01;
inline constexpr std::uint8_t ET0 = 0x02;
inline constexpr std::uint8_t EX1 = 0x04;
inline constexpr std::uint8_t ET1 = 0x08;
inline constexpr std::uint8_t ES = 0x10;
inline constexpr std::uint8_t EA = 0x80;
}  // namespace ie

// SCON bits: the mode in SM0:SM1, then the controls and the flags; RI and
// TI request the serial interrupt.
namespace scon {
inline constexpr std::uint8_t SM2 = 0x20;
inline constexpr std::uint8_t REN = 0x10;
inline constexpr std::uint8_t TB8 = 0x08;
inline constexpr std::uint8_t RB8 = 0x04;
inline constexpr std::uint8_t TI = 0x02;
inline constexpr std::uint8_t RI = 0x01;
}  // namespace scon

// PCON: SMOD doubles the serial port's rate in modes 1, 2 and 3; IDL
// stops the CPU (idle) and PD the oscillator (power-down, which wins);
// GF0 and GF1 are the firmware's own flags.
namespace pcon {
inline constexpr std::uint8_t SMOD = 0x80;
inline constexpr std::uint8_t GF1 = 0x08;
inline constexpr std::uint8_t GF0 = 0x04;
inline constexpr std::uint8_t PD = 0x02;
inline constexpr std::uint8_t IDL = 0x01;
}  // namespace pcon

// Port 3 pins with a meaning on the part.
namespace p3 {
inline constexpr std::uint8_t Rxd = 0x01;   // P3.0
inline constexpr std::uint8_t Txd = 0x02;   // P3.1
inline constexpr std::uint8_t Int0 = 0x04;  // P3.2
inline constexpr std::uint8_t Int1 = 0x08;  // P3.3
inline constexpr std::uint8_t T0 = 0x10;    // P3.4
inline constexpr std::uint8_t T1 = 0x20;    // P3.5
inline constexpr std::uint8_t Comparator = 0x40;  // P3.6: no pin, the comparator's output
}  // namespace p3

// Port 1 pins the doorbell uses.
namespace p1 {
inline constexpr std::uint8_t Speaker = 0x04;  // P1.2
inline constexpr std::uint8_t Button = 0x80;   // P1.7, 0 while pressed
}  // namespace p1

}  // namespace vardek
