// A pseudo-terminal joined to the AT89C2051's serial port in real time, so
// that a terminal program on its other side (picocom, screen, socat, a
// script with pyserial) talks to the firmware. The emulator joins bytes,
// not bits: the terminal may set any rate, and hears when it differs from
// the firmware's.
//
// Nothing here blocks. What the firmware sends is written as far as the
// terminal takes it; up to `maxUnwritten` bytes wait for it, and newer ones
// are dropped, said on the notices stream. What the terminal sends joins
// the queue for RXD and goes at the firmware's own rate. While nobody holds
// the terminal open (its program quit), what the firmware sends is not
// kept for the next one, as on a line with nobody at its end.
//
// One thread uses it, the one that runs the machine.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace vardek {

// One sentence saying why no pseudo-terminal could be opened.
class SerialPtyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SerialPty {
public:
    static constexpr std::size_t maxUnwritten = std::size_t{64} << 10;

    // Opens a pseudo-terminal in raw mode, its own side non-blocking. Throws
    // SerialPtyError when the system gives none. Notices (rates that
    // differ, bytes dropped) go to `notices` as lines starting "vardek: ".
    explicit SerialPty(std::ostream& notices);
    ~SerialPty();
    SerialPty(const SerialPty&) = delete;
    SerialPty& operator=(const SerialPty&) = delete;

    // Where the terminal program opens it: "/dev/pts/3".
    const std::string& name() const { return name_; }

    // Moves the bytes both ways: what the firmware sent since the last
    // pump to the terminal, what the terminal sent to RXD's queue. Then
    // compares the terminal's rate with the firmware's at `crystalHz`.
    // Does nothing while the machine is not the AT89C2051.
    void Pump(std::uint32_t crystalHz);

    // The machine is about to start afresh, and its port to number its
    // bytes from 0: what it sent before is taken first.
    void MachineStarting();

    // Waits until `deadline`, or less once the terminal has sent bytes that
    // RXD's queue has room for, or a signal (Ctrl+C) came.
    void WaitForInput(std::chrono::steady_clock::time_point deadline) const;

    // "The terminal is at 115200 baud, the firmware at 9600 8N1.", while
    // the two differ by more than 2 %; empty while they agree, the firmware
    // has no UART rate, or no terminal program has shown itself.
    const std::string& rateNotice() const { return rateNotice_; }

private:
    void ReadFromTerminal();
    void TakeSentBytes();
    void WriteToTerminal();
    void CompareRates(std::uint32_t crystalHz);
    void HungUp();
    void Note(const std::string& sentence);

    int fd_ = -1;
    std::string name_;
    std::ostream& notices_;
    std::vector<std::uint8_t> unwritten_;
    std::uint64_t nextSent_ = 0;     // the number of the first sent byte not taken yet
    std::uint64_t droppedSince_ = 0;  // bytes dropped since the backlog last drained
    unsigned openedSpeed_ = 0;      // the line's speed code as it was opened
    bool hungUp_ = false;           // the last program on the other side closed it
    bool farEndSeen_ = false;       // a program there sent a byte or set the rate
    std::string rateNotice_;
};

}  // namespace vardek
