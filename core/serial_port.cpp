// The MCS-51 serial port on the AT89C2051, by the family's hardware
// description. Modes 1 to 3 run on a 16x bit clock: timer 1's overflows,
// divided by 2 unless SMOD (modes 1 and 3), or fosc/2, divided by 2 unless
// SMOD (mode 2: 3 or 6 ticks a machine cycle). The transmitter's divide-by-16
// counter rolls over every 16 ticks from reset; a write to SBUF starts the
// frame in the machine cycle after the next rollover, one bit per rollover,
// and TI rises with the stop bit. A falling edge on RXD resets the
// receiver's divide-by-16 counter; each bit is sampled at its eighth tick,
// and the frame is loaded into SBUF/RB8 with RI after the stop bit's
// sample (mode 1) or the ninth data bit's (modes 2, 3), if RI is 0 and SM2
// lets it through. Mode 0 shifts one bit a machine cycle on RXD with the
// clock on TXD; TI or RI rises ten machine cycles after the write that
// started it.
//
// Events take effect by the end of a machine cycle, as the timers'
// overflows do: `due` values below are the machine cycle count by which
// they have happened.
#include "core/serial_port.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <initializer_list>

#include "core/lazy_timers.h"
#include "core/machine_state.h"
#include "core/pins.h"

namespace vardek {

namespace {

using serial_detail::Frame;
using timer_detail::never;

constexpr unsigned ticksPerBit = 16;
constexpr unsigned sampleTick = 8;   // where in its bit time the receiver samples
constexpr unsigned decidingBit = 9;  // the stop bit (mode 1) or the ninth data bit (modes 2, 3)
constexpr unsigned mode0Steps = 10;  // eight bits, the line back high, the flag
constexpr std::uint16_t mode0Tail = 0x300;

// What lies outside the chip: what it sent, and the far end's queue.
struct Line {
    std::deque<SentByte> sent;
    std::uint64_t firstKept = 0;        // the number of sent.front()
    std::deque<std::uint16_t> waiting;  // ninth bit << 8 | byte
    std::uint64_t lost = 0;
};
Line line;

SerialPort& Port() { return machine.serial; }
std::uint8_t& Scon() { return machine.iram[sfr::SCON]; }
unsigned SconMode() { return machine.iram[sfr::SCON] >> 6; }
bool DoubleRate() { return (machine.iram[sfr::PCON] & pcon::SMOD) != 0; }
bool Receiving() { return (machine.iram[sfr::SCON] & scon::REN) != 0; }
bool RxdHigh() { return (machine.iram[sfr::P3] & p3::Rxd) != 0; }

// A pin the port drives (the level is also the latch's and the outside's).
// lastPins follows, so that the INT pins' sampling (which does not look at
// these two) sees no change of its own.
void DrivePin(std::uint8_t pin, bool high) {
    pin_detail::DriveSerialLine(pin, high);
    machine.lastPins = static_cast<std::uint8_t>((machine.lastPins & ~pin) | (machine.iram[sfr::P3] & pin));
    if (pin == p3::Rxd) Port().lastRxd = RxdHigh();
}

// The 16x bit clock up to `now`, the timers being counted to `now`.
void CountTicksTo(std::uint64_t now) {
    SerialPort& port = Port();
    const std::uint64_t overflows = machine.timer1Overflows;
    switch (SconMode()) {
    case 2:
        if (now > port.ticksAt) port.ticks += (now - port.ticksAt) * (DoubleRate() ? 6u : 3u);
        break;
    case 1:
    case 3: {
        const std::uint64_t fresh = overflows - port.overflowsAt;
        if (DoubleRate()) {
            port.ticks += fresh;
        } else {
            const std::uint64_t halves = fresh + (port.halfTick ? 1u : 0u);
            port.ticks += halves / 2;
            port.halfTick = (halves & 1u) != 0;
        }
        break;
    }
    default:
        break;
    }
    port.ticksAt = std::max(port.ticksAt, now);
    port.overflowsAt = overflows;
}

// The machine cycle count by which the 16x clock reaches `tick`.
std::uint64_t TickDue(std::uint64_t tick) {
    const SerialPort& port = Port();
    if (tick <= port.ticks) return port.ticksAt;
    const std::uint64_t needed = tick - port.ticks;
    switch (SconMode()) {
    case 2: {
        const unsigned perCycle = DoubleRate() ? 6 : 3;
        return port.ticksAt + (needed + perCycle - 1) / perCycle;
    }
    case 1:
    case 3:
        return timer_detail::Timer1OverflowAt(DoubleRate() ? needed : 2 * needed - (port.halfTick ? 1u : 0u));
    default:
        return never;
    }
}

std::uint64_t BitTick(const Frame& frame) { return frame.origin + std::uint64_t{ticksPerBit} * frame.next; }

// A transmitted bit starts in the machine cycle after its rollover. The
// instant is foreseen while the rollover is still to come (each plan
// after an event or a write does so) and kept once it has come.
std::uint64_t TransmitDue() {
    SerialPort& port = Port();
    const Frame& frame = port.transmit;
    if (!frame.active) return never;
    if (port.mode == 0) return frame.origin + 1 + frame.next;
    const std::uint64_t rollover = BitTick(frame);
    if (rollover > port.ticks) {
        const std::uint64_t due = TickDue(rollover);
        port.transmitDueAt = due == never ? never : due + 1;
    }
    return port.transmitDueAt;
}

std::uint64_t FarEndDue() {
    const Frame& frame = Port().farEnd;
    return frame.active ? TickDue(BitTick(frame)) : never;
}

std::uint64_t ReceiveDue() {
    const Frame& frame = Port().receive;
    if (!frame.active) return never;
    if (Port().mode == 0) return frame.origin + 1 + frame.next;
    return TickDue(BitTick(frame) + sampleTick);
}

bool Busy() {
    const SerialPort& port = Port();
    return port.transmit.active || port.farEnd.active || port.receive.active;
}

void Replan() {
    SerialPort& port = Port();
    if (!Busy()) {
        port.nextEventAt = port.writeAt;
        return;
    }
    port.nextEventAt = std::min({port.writeAt, TransmitDue(), FarEndDue(), ReceiveDue()});
}

// Start bit, eight data bits LSB first, the ninth (modes 2, 3), stop bit.
Frame UartFrame(unsigned mode, std::uint8_t value, bool ninth, std::uint64_t origin) {
    if (mode == 1) return Frame{true, 10, 0, static_cast<std::uint16_t>(value << 1 | 1u << 9), origin};
    return Frame{true, 11, 0, static_cast<std::uint16_t>(value << 1 | (ninth ? 1u : 0u) << 9 | 1u << 10), origin};
}

void Record(std::uint64_t at) {
    const SerialPort& port = Port();
    const std::uint16_t bits = port.transmit.bits;
    const bool ninth = port.mode >= 2 && (bits >> 9 & 1u) != 0;
    const auto value = static_cast<std::uint8_t>(port.mode == 0 ? bits : bits >> 1);
    line.sent.push_back(SentByte{at, value, ninth});
    if (line.sent.size() > serialOutputKept) {
        line.sent.pop_front();
        ++line.firstKept;
    }
}

// The next bit of `frame` after `from` whose level differs from it, or
// `last`: the line needs an event only where it changes.
std::uint8_t NextChange(const Frame& frame, unsigned from, unsigned last) {
    const unsigned level = frame.bits >> from & 1u;
    for (unsigned k = from + 1; k < last; ++k)
        if ((frame.bits >> k & 1u) != level) return static_cast<std::uint8_t>(k);
    return static_cast<std::uint8_t>(last);
}

// TI rises with the last bit, the stop bit (or mode 0's tenth cycle).
void TransmitStep(std::uint64_t at) {
    SerialPort& port = Port();
    Frame& frame = port.transmit;
    DrivePin(port.mode == 0 ? p3::Rxd : p3::Txd, (frame.bits >> frame.next & 1u) != 0);
    if (frame.next == 0) Record(at);
    if (frame.next + 1u == frame.count) {
        Scon() |= scon::TI;
        frame.active = false;
        return;
    }
    frame.next = NextChange(frame, frame.next, frame.count - 1u);
}

// The receiver looks for a start bit from `origin` on, while REN is set.
void StartReceiving(std::uint64_t origin) {
    SerialPort& port = Port();
    if (port.receive.active || port.mode == 0 || !Receiving()) return;
    port.receive = Frame{true, static_cast<std::uint8_t>(port.mode == 1 ? 10 : 11), 0, 0, origin};
}

// The far end sends its next queued byte from `origin` on, while REN is set.
void StartFarEnd(std::uint64_t origin) {
    SerialPort& port = Port();
    if (port.farEnd.active || port.mode == 0 || !Receiving() || line.waiting.empty()) return;
    const std::uint16_t entry = line.waiting.front();
    line.waiting.pop_front();
    port.farEnd = UartFrame(port.mode, static_cast<std::uint8_t>(entry), (entry >> 8) != 0, origin);
}

void FarEndStep() {
    Frame& frame = Port().farEnd;
    if (frame.next == frame.count) {  // the end of its stop bit
        frame.active = false;
        StartFarEnd(BitTick(frame));
        return;
    }
    DrivePin(p3::Rxd, (frame.bits >> frame.next & 1u) != 0);
    if (frame.next == 0) StartReceiving(frame.origin);
    frame.next = NextChange(frame, frame.next, frame.count);
}

// The frame into SBUF and RB8 with RI, if RI is 0 and SM2 is 0 or the
// deciding bit is 1; a frame that finds RI set is lost.
void LoadReceived(std::uint8_t data, bool ninth) {
    std::uint8_t& control = Scon();
    if ((control & scon::RI) != 0) {
        ++line.lost;
        return;
    }
    if ((control & scon::SM2) != 0 && !ninth) return;
    Port().receiveBuffer = data;
    machine.iram[sfr::SBUF] = data;
    control = static_cast<std::uint8_t>((control & ~scon::RB8) | (ninth ? scon::RB8 : 0) | scon::RI);
}

// Mode 0: the far end's byte on RXD bit by bit, then SBUF and RI.
void ShiftInStep() {
    Frame& frame = Port().receive;
    DrivePin(p3::Rxd, (frame.bits >> frame.next & 1u) != 0);
    if (++frame.next == frame.count) {
        frame.active = false;
        Port().receiveBuffer = static_cast<std::uint8_t>(frame.bits);
        machine.iram[sfr::SBUF] = static_cast<std::uint8_t>(frame.bits);
        Scon() |= scon::RI;
    }
}

// One sample of RXD in the middle of a bit. A start bit that reads 1 was
// a glitch; in modes 2 and 3 the stop bit's sample only ends the frame.
void ReceiveStep() {
    if (Port().mode == 0) {
        ShiftInStep();
        return;
    }
    Frame& frame = Port().receive;
    const bool level = RxdHigh();
    if (frame.next == 0 && level) {
        frame.active = false;
        return;
    }
    if (frame.next <= decidingBit) frame.bits = static_cast<std::uint16_t>(frame.bits | (level ? 1u : 0u) << frame.next);
    if (frame.next == decidingBit)
        LoadReceived(static_cast<std::uint8_t>(frame.bits >> 1), (frame.bits >> decidingBit & 1u) != 0);
    if (++frame.next == frame.count) frame.active = false;
}

// Frames in progress end where they are, their lines back high.
void StopFrames() {
    SerialPort& port = Port();
    if (port.transmit.active) DrivePin(port.mode == 0 ? p3::Rxd : p3::Txd, true);
    if (port.farEnd.active || (port.receive.active && port.mode == 0)) DrivePin(p3::Rxd, true);
    port.transmit.active = port.farEnd.active = port.receive.active = false;
}

void StartTransmitting(std::uint64_t at) {
    SerialPort& port = Port();
    const std::uint8_t value = port.sbufValue;
    if (port.mode == 0) {
        port.transmit = Frame{true, mode0Steps, 0, static_cast<std::uint16_t>(value | mode0Tail), at};
        return;
    }
    const std::uint64_t nextRollover = (port.ticks / ticksPerBit + 1) * ticksPerBit;
    port.transmit = UartFrame(port.mode, value, (Scon() & scon::TB8) != 0, nextRollover);
}

// What SCON, RXD and the far end's queue ask for as they stand: a mode
// change ends the frames, REN cleared ends a reception, REN with RI clear
// starts one in mode 0, a falling edge on RXD or a queued byte in the others.
void FollowControls(std::uint64_t now) {
    SerialPort& port = Port();
    if (SconMode() != port.mode) {
        StopFrames();
        port.mode = static_cast<std::uint8_t>(SconMode());
    }
    if (!Receiving()) port.receive.active = false;
    const bool level = RxdHigh();
    if (port.mode == 0) {
        if ((Scon() & (scon::REN | scon::RI)) == scon::REN && !port.receive.active) {
            const std::uint16_t entry = line.waiting.empty() ? 0xFF : line.waiting.front();
            if (!line.waiting.empty()) line.waiting.pop_front();
            port.receive = Frame{true, mode0Steps, 0, static_cast<std::uint16_t>((entry & 0xFFu) | mode0Tail), now};
        }
    } else if (Receiving()) {
        if (port.lastRxd && !level) StartReceiving(port.ticks + 1);
        StartFarEnd(port.ticks + 1);
    }
    port.lastRxd = RxdHigh();
}

void AfterWrite(std::uint64_t at) {
    SerialPort& port = Port();
    port.writeAt = never;
    FollowControls(at);
    if (port.sbufWritten) {
        port.sbufWritten = false;
        StartTransmitting(at);
    }
}

// Every event due by `at`, the timers and the 16x clock counted to `at`.
void RunEventsAt(std::uint64_t at) {
    for (;;) {
        if (TransmitDue() <= at) {
            TransmitStep(at);
        } else if (FarEndDue() <= at) {
            FarEndStep();
        } else if (ReceiveDue() <= at) {
            ReceiveStep();
        } else if (Port().writeAt <= at) {
            AfterWrite(at);
        } else {
            break;
        }
    }
    Replan();
}

const unsigned standardRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

std::string Whole(double value) { return std::to_string(static_cast<long long>(value + 0.5)); }

std::string OneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The rate against the nearest standard one, and the text.
void CompareWithStandard(SerialFormat& format) {
    const double rate = format.bitsPerSecond;
    unsigned nearest = standardRates[0];
    for (unsigned standard : standardRates)
        if (std::abs(rate / standard - 1) < std::abs(rate / nearest - 1)) nearest = standard;
    format.nearestStandard = nearest;
    format.percentOff = std::abs(rate / nearest - 1) * 100;
    format.offStandard = format.percentOff > 2.0;
    if (format.offStandard) {
        format.text = Whole(rate) + " baud: " + OneDecimal(format.percentOff) + " % off " + std::to_string(nearest);
    } else {
        format.text = std::to_string(nearest) + " " + std::to_string(format.dataBits) + "N1";
    }
}

}  // namespace

SerialOutput SerialSentSince(std::uint64_t sequence) {
    SerialOutput output;
    output.next = line.firstKept + line.sent.size();
    if (sequence < line.firstKept) {
        output.dropped = line.firstKept - sequence;
        sequence = line.firstKept;
    }
    if (sequence < output.next)
        output.bytes.assign(line.sent.begin() + static_cast<std::ptrdiff_t>(sequence - line.firstKept), line.sent.end());
    return output;
}

std::size_t QueueSerialInput(std::span<const std::uint8_t> bytes, bool ninthBit) {
    const std::size_t taken = std::min(bytes.size(), serialInputKept - line.waiting.size());
    for (std::size_t k = 0; k < taken; ++k) line.waiting.push_back(static_cast<std::uint16_t>((ninthBit ? 0x100u : 0u) | bytes[k]));
    return taken;
}

std::size_t SerialInputWaiting() { return line.waiting.size(); }

std::uint64_t SerialFramesLost() { return line.lost; }

SerialFormat DescribeSerialFormat(std::uint32_t crystalHz) {
    SerialFormat format;
    format.mode = SconMode();
    const double machineCycleHz = crystalHz / 12.0;
    if (format.mode == 0) {
        format.bitsPerSecond = machineCycleHz;
        format.text = Whole(machineCycleHz) + " bit/s shift register";
        return format;
    }
    format.dataBits = format.mode == 1 ? 8 : 9;
    if (format.mode == 2) {
        format.bitsPerSecond = crystalHz / (DoubleRate() ? 32.0 : 64.0);
    } else {
        const std::uint64_t period = timer_detail::Timer1OverflowPeriod();
        if (period == never) {
            format.text = "no baud clock: timer 1 does not count";
            return format;
        }
        format.bitsPerSecond = machineCycleHz / static_cast<double>(period) / (DoubleRate() ? 16.0 : 32.0);
    }
    CompareWithStandard(format);
    return format;
}

namespace serial_detail {

void ResetPort() {
    RestartPort();
    line = Line{};
}

void RestartPort() {
    SerialPort& port = Port();
    port = SerialPort{};
    port.nextEventAt = never;
    port.writeAt = never;
    port.transmitDueAt = never;
    port.ticksAt = machine.cycles;  // a reset on the pin: the clock goes on
    port.lastRxd = RxdHigh();
    port.receiveBuffer = machine.iram[sfr::SBUF];
    port.mode = static_cast<std::uint8_t>(SconMode());
}

// Mode 0 counts its frames in machine cycles, the others in ticks of the
// 16x clock, which stands still with the oscillator.
void DelayPortBy(std::uint64_t cycles) {
    SerialPort& port = Port();
    for (std::uint64_t* at : {&port.nextEventAt, &port.writeAt, &port.transmitDueAt})
        if (*at != never) *at += cycles;
    port.ticksAt += cycles;
    if (port.mode == 0) {
        port.transmit.origin += cycles;
        port.receive.origin += cycles;
    }
}

void BeforePortWrite(std::uint8_t address) {
    SerialPort& port = Port();
    // The 16x clock stands in mode 0; only a change of mode needs it noted.
    if (SconMode() != 0 || address == sfr::SCON) CountTicksTo(machine.timers.countedTo);
    const bool portSfr =
        address == sfr::SCON || address == sfr::SBUF || address == sfr::PCON || address == sfr::P3;
    if (!portSfr && !Busy()) return;
    port.written = true;
    if (address == sfr::SBUF) port.sbufWritten = true;
}

void LatchPortWrite(std::uint64_t end) {
    SerialPort& port = Port();
    port.written = false;
    port.writeAt = end;
    if (port.sbufWritten) {
        port.sbufValue = machine.iram[sfr::SBUF];
        machine.iram[sfr::SBUF] = port.receiveBuffer;
    }
    port.nextEventAt = std::min(port.nextEventAt, end);
}

void CatchUpPortTo(std::uint64_t now) {
    SerialPort& port = Port();
    // A port never set up: nothing to run, start or count.
    if (port.nextEventAt == never && machine.iram[sfr::SCON] == 0 && port.mode == 0) [[likely]] {
        timer_detail::CatchUpTimersTo(now);
        port.lastRxd = RxdHigh();
        return;
    }
    while (port.nextEventAt <= now) {
        const std::uint64_t at = std::max(port.nextEventAt, machine.timers.lagging ? 0 : machine.timers.countedTo);
        timer_detail::CatchUpTimersTo(at);
        CountTicksTo(at);
        RunEventsAt(at);
    }
    timer_detail::CatchUpTimersTo(now);
    CountTicksTo(now);
    FollowControls(now);
    Replan();
}

void PassPortEvents() {
    CountTicksTo(machine.cycles);
    RunEventsAt(machine.cycles);
}

}  // namespace serial_detail

}  // namespace vardek
