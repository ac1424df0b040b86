// The AT89C2051's serial port as the host sees it: the bytes the firmware
// sent, a queue of bytes for the far end to send on RXD, and the rate and
// frame the firmware set up. The port exists only on the part; on the
// designed machine SCON and SBUF are plain bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vardek {

// One byte the firmware sent: the machine cycle by which its start bit was
// on TXD (its first bit on RXD in mode 0), and the ninth bit (TB8) in
// modes 2 and 3.
struct SentByte {
    std::uint64_t startCycle;
    std::uint8_t value;
    bool ninthBit;
};

// The bytes sent since a given point of the port's output, which numbers
// every byte from reset on. Only the last `serialOutputKept` bytes are
// kept; `dropped` says how many the caller missed because of that.
struct SerialOutput {
    std::vector<SentByte> bytes;
    std::uint64_t dropped = 0;
    std::uint64_t next = 0;  // the number to ask from next time
};

inline constexpr std::size_t serialOutputKept = std::size_t{1} << 20;

SerialOutput SerialSentSince(std::uint64_t sequence);

// Queues bytes for the far end to send on RXD, one after another at the
// firmware's own rate while REN is set (in mode 0 each reception shifts in
// the next one; an empty queue reads 0xFF). `ninthBit` is the ninth data
// bit in modes 2 and 3. At most `serialInputKept` bytes wait; returns how
// many of `bytes` were taken.
inline constexpr std::size_t serialInputKept = std::size_t{1} << 20;
std::size_t QueueSerialInput(std::span<const std::uint8_t> bytes, bool ninthBit = true);

// Queued bytes not yet started on RXD.
std::size_t SerialInputWaiting();

// Frames that arrived complete while RI was still set, and were lost.
std::uint64_t SerialFramesLost();

// The port's rate and frame as SCON, PCON and timer 1 set them now.
struct SerialFormat {
    unsigned mode = 0;
    double bitsPerSecond = 0;  // 0 when there is no baud clock
    unsigned dataBits = 8;     // 9 in modes 2 and 3
    unsigned nearestStandard = 0;
    double percentOff = 0;     // from the nearest standard rate
    bool offStandard = false;  // more than 2 % off it
    // "9600 8N1", "10417 baud: 8.5 % off 9600", "1000000 bit/s shift
    // register" (mode 0), or why there is no rate.
    std::string text;
};

SerialFormat DescribeSerialFormat(std::uint32_t crystalHz);

namespace serial_detail {

// Internal to the core: the run loop and the cycle model drive the port.

// Back to the state of reset, the output and the queue emptied.
void ResetPort();

// The same for a reset on the RST pin: what the port sent and the far
// end's queue, which are outside the chip, are kept.
void RestartPort();

// The oscillator stood still for `cycles` machine cycles (power-down): every
// event to come moves that much later.
void DelayPortBy(std::uint64_t cycles);

// A watched SFR is about to be written by the instruction that starts now,
// the timers counted to now.
void BeforePortWrite(std::uint8_t address);

// The instruction that wrote a port SFR ends at `end`: its write takes
// effect then. Takes what it wrote to SBUF and leaves SBUF reading the
// receive buffer.
void LatchPortWrite(std::uint64_t end);

// Runs every port event due by `now` (timers counted along), then sees
// what the host changed: bytes queued, RXD driven.
void CatchUpPortTo(std::uint64_t now);

// Runs the events due by machine.cycles, the timers being exact there.
void PassPortEvents();

}  // namespace serial_detail

}  // namespace vardek
