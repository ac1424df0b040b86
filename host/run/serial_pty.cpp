#include "host/run/serial_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ostream>
#include <span>
#include <utility>

#include "core/machine.h"
#include "core/serial_port.h"
#include "host/text/count_text.h"

namespace vardek {

namespace {

// Rates further apart than this garble a real line; the same tolerance as
// the warning for a firmware rate off the standard ones.
constexpr double rateTolerance = 0.02;

// The most bytes read from the terminal in one go.
constexpr std::size_t readChunk = 4096;

[[noreturn]] void Fail(const std::string& what) {
    throw SerialPtyError("Cannot open a pseudo-terminal for the serial port: " + what + " (" +
                         std::strerror(errno) + ").");
}

// The rate a termios speed code stands for; 0 for B0 (hang up) and for
// codes this table does not know (a rate set through termios2).
unsigned BaudOf(speed_t speed) {
    static constexpr std::array<std::pair<speed_t, unsigned>, 30> rates{{
        {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},         {B150, 150},
        {B200, 200},         {B300, 300},         {B600, 600},         {B1200, 1200},       {B1800, 1800},
        {B2400, 2400},       {B4800, 4800},       {B9600, 9600},       {B19200, 19200},     {B38400, 38400},
        {B57600, 57600},     {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
        {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000},
        {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000}, {B4000000, 4000000},
    }};
    for (const auto& [code, baud] : rates)
        if (code == speed) return baud;
    return 0;
}

std::size_t RoomForInput() { return serialInputKept - std::min(serialInputKept, SerialInputWaiting()); }

bool OnThePart() { return machine.model == MachineModel::At89c2051; }

}  // namespace

SerialPty::SerialPty(std::ostream& notices) : notices_(notices) {
    fd_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd_ < 0) Fail("posix_openpt failed");
    termios line{};
    const char* slave = nullptr;
    const bool ready = grantpt(fd_) == 0 && unlockpt(fd_) == 0 && (slave = ptsname(fd_)) != nullptr &&
                       fcntl(fd_, F_SETFD, FD_CLOEXEC) == 0 &&
                       fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK) == 0 && tcgetattr(fd_, &line) == 0;
    // Raw both ways: no echo of the firmware's bytes back into RXD, no
    // line editing, no CR/LF translation.
    if (ready) cfmakeraw(&line);
    if (!ready || tcsetattr(fd_, TCSANOW, &line) != 0) {
        const int error = errno;
        close(fd_);
        errno = error;
        Fail("setting it up failed");
    }
    name_ = slave;
    openedSpeed_ = cfgetospeed(&line);
    nextSent_ = SerialSentSince(~std::uint64_t{0}).next;  // what was sent before is not the terminal's
}

SerialPty::~SerialPty() { close(fd_); }

void SerialPty::Pump(std::uint32_t crystalHz) {
    if (!OnThePart()) return;
    ReadFromTerminal();
    TakeSentBytes();
    WriteToTerminal();
    CompareRates(crystalHz);
}

void SerialPty::MachineStarting() {
    if (OnThePart()) TakeSentBytes();
    nextSent_ = 0;
}

// As much as RXD's queue has room for; the rest waits in the system's
// buffer, which holds the terminal's writer up when it fills. EIO is the
// system's word for nobody holding the other side open any more.
void SerialPty::ReadFromTerminal() {
    std::array<std::uint8_t, readChunk> buffer;
    for (std::size_t room; (room = RoomForInput()) > 0;) {
        const ssize_t got = read(fd_, buffer.data(), std::min(room, buffer.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EIO) return HungUp();
        hungUp_ = false;  // EAGAIN: the terminal is there, or has not come yet
        if (got <= 0) return;
        farEndSeen_ = true;
        QueueSerialInput(std::span(buffer.data(), static_cast<std::size_t>(got)));
    }
}

void SerialPty::TakeSentBytes() {
    const SerialOutput sent = SerialSentSince(nextSent_);
    nextSent_ = sent.next;
    if (hungUp_) return;
    std::uint64_t dropped = sent.dropped;
    for (const SentByte& byte : sent.bytes) {
        if (unwritten_.size() < maxUnwritten) {
            unwritten_.push_back(byte.value);
        } else {
            ++dropped;
        }
    }
    if (dropped > 0 && droppedSince_ == 0)
        Note(name_ + " is not read as fast as the firmware sends: its bytes are dropped until it is.");
    droppedSince_ += dropped;
}

void SerialPty::WriteToTerminal() {
    std::size_t written = 0;
    while (written < unwritten_.size()) {
        const ssize_t put = write(fd_, unwritten_.data() + written, unwritten_.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;  // EAGAIN: the terminal's buffer is full
        written += static_cast<std::size_t>(put);
    }
    unwritten_.erase(unwritten_.begin(), unwritten_.begin() + static_cast<std::ptrdiff_t>(written));
    if (unwritten_.empty() && droppedSince_ > 0) {
        Note(name_ + " is read again; " + CountText(droppedSince_) + " bytes the firmware sent were dropped.");
        droppedSince_ = 0;
    }
}

// Once per change, and only once a program on the other side has shown
// itself: the line's own speed until then is nobody's choice.
void SerialPty::CompareRates(std::uint32_t crystalHz) {
    termios line{};
    if (hungUp_ || tcgetattr(fd_, &line) != 0) return;
    if (cfgetospeed(&line) != openedSpeed_) farEndSeen_ = true;
    if (!farEndSeen_) return;
    const unsigned terminalBaud = BaudOf(cfgetospeed(&line));
    const SerialFormat firmware = DescribeSerialFormat(crystalHz);
    const bool comparable = terminalBaud > 0 && firmware.mode != 0 && firmware.bitsPerSecond > 0;
    std::string notice;
    if (comparable && std::abs(firmware.bitsPerSecond - terminalBaud) > rateTolerance * terminalBaud)
        notice = "The terminal is at " + std::to_string(terminalBaud) + " baud, the firmware at " + firmware.text + ".";
    if (notice == rateNotice_) return;
    rateNotice_ = std::move(notice);
    if (!rateNotice_.empty()) Note(rateNotice_);
}

// The program on the other side closed it: what waited for it, here and
// in the system's buffers, is let go, so that the next one starts afresh.
void SerialPty::HungUp() {
    if (hungUp_) return;
    hungUp_ = true;
    farEndSeen_ = false;
    rateNotice_.clear();
    unwritten_.clear();
    droppedSince_ = 0;
    tcflush(fd_, TCIOFLUSH);
}

void SerialPty::WaitForInput(std::chrono::steady_clock::time_point deadline) const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    // Once hung up the side is always ready to read (EIO), and a full queue
    // cannot take what is read: then the wait is the time alone.
    pollfd terminal{fd_, POLLIN, 0};
    const bool listening = !hungUp_ && OnThePart() && RoomForInput() > 0;
    poll(listening ? &terminal : nullptr, listening ? 1 : 0, static_cast<int>(std::min<long long>(left.count(), 1000)));
}

void SerialPty::Note(const std::string& sentence) { notices_ << "vardek: " << sentence << std::endl; }

}  // namespace vardek
