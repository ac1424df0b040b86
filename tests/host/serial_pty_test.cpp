// The pseudo-terminal joined to the part's serial port, with the test as the
// terminal program on its other side: bytes both ways at the firmware's
// rate, the rates compared, a terminal that goes and comes back, a reader
// that falls behind, a restart of the machine; and the console's run that
// keeps to the wall clock while it is joined.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "core/machine.h"
#include "core/serial_port.h"
#include "host/debugger/debugger.h"
#include "host/run/machine_run.h"
#include "host/run/serial_pty.h"
#include "host/run/terminal_console.h"
#include "host/run/slice_stepper.h"

namespace vardek {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t uartCrystalHz = 11'059'200;

// 9600 8N1 from 11.0592 MHz (timer 1 in mode 2 reloading 0xFD, the port in
// mode 1, REN on), every byte received sent back.
const std::vector<std::uint8_t> echoFirmware = {
    0x75, 0x89, 0x20,  // 0000       MOV  TMOD, #20h
    0x75, 0x8D, 0xFD,  // 0003       MOV  TH1, #0FDh
    0x75, 0x8B, 0xFD,  // 0006       MOV  TL1, #0FDh
    0x75, 0x98, 0x50,  // 0009       MOV  SCON, #50h
    0xD2, 0x8E,        // 000C       SETB TR1
    0x30, 0x98, 0xFD,  // 000E wait: JNB  RI, $
    0xC2, 0x98,        // 0011       CLR  RI
    0xE5, 0x99,        // 0013       MOV  A, SBUF
    0xF5, 0x99,        // 0015       MOV  SBUF, A
    0x30, 0x99, 0xFD,  // 0017       JNB  TI, $
    0xC2, 0x99,        // 001A       CLR  TI
    0x80, 0xF0,        // 001C       SJMP wait
};
constexpr std::uint16_t echoReceived = 0x0011;

// 0, 1, 2 ... for ever in mode 2 with SMOD: fosc/32, 68 kB/s at 24 MHz.
const std::vector<std::uint8_t> streamFirmware = {
    0x75, 0x87, 0x80,  // 0000       MOV  PCON, #80h
    0x75, 0x98, 0x80,  // 0003       MOV  SCON, #80h
    0xF5, 0x99,        // 0006 next: MOV  SBUF, A
    0x30, 0x99, 0xFD,  // 0008       JNB  TI, $
    0xC2, 0x99,        // 000B       CLR  TI
    0x04,              // 000D       INC  A
    0x80, 0xF6,        // 000E       SJMP next
};

// The terminal program's side: raw, non-blocking, at `baud`.
class FarEnd {
public:
    explicit FarEnd(const std::string& name) : fd_(open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~FarEnd() { Close(); }
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;

    bool opened() const { return fd_ >= 0; }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    void SetRate(speed_t speed) {
        termios line{};
        ASSERT_EQ(tcgetattr(fd_, &line), 0);
        cfmakeraw(&line);
        cfsetspeed(&line, speed);
        ASSERT_EQ(tcsetattr(fd_, TCSANOW, &line), 0);
    }
    void Send(const std::string& text) { ASSERT_EQ(write(fd_, text.data(), text.size()), ssize_t(text.size())); }
    std::string Received() {
        std::string got;
        char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
        return got;
    }

private:
    int fd_;
};

class SerialPtyTest : public ::testing::Test {
protected:
    void StartOn(const std::vector<std::uint8_t>& firmware, std::uint32_t crystalHz) {
        run.Start(firmware, MachineSetup{MachineModel::At89c2051, crystalHz, BellPin::P1_7});
    }
    void Slices(int count) {
        std::array<std::uint8_t, samplesPerSlice> samples{};
        for (int i = 0; i < count; ++i) {
            run.StepSlice(samples);
            run.PumpTerminal();
        }
    }
    // Slices, each pumped, until the far end has received `expected` bytes
    // or, as the system hands them on in its own time, ten seconds passed.
    std::string ReceiveWhileRunning(FarEnd& far, std::size_t expected) {
        std::string got;
        for (const auto end = Clock::now() + std::chrono::seconds(10); got.size() < expected && Clock::now() < end;) {
            Slices(1);
            got += far.Received();
        }
        return got;
    }
    std::string Notices() const { return notices.str(); }

    std::ostringstream notices;
    MachineRun run;
    SerialPty* terminal = nullptr;

    void SetUp() override {
        run.JoinTerminal(std::make_unique<SerialPty>(notices));
        terminal = run.terminal();
    }
};

TEST_F(SerialPtyTest, TheFirmwareEchoesWhatTheTerminalSendsAtItsOwnRate) {
    ASSERT_EQ(terminal->name().rfind("/dev/pts/", 0), 0u) << terminal->name();
    StartOn(echoFirmware, uartCrystalHz);
    FarEnd far(terminal->name());
    ASSERT_TRUE(far.opened());
    far.SetRate(B9600);
    far.Send("hello\n");
    EXPECT_EQ(ReceiveWhileRunning(far, 6), "hello\n");
    EXPECT_EQ(Notices(), "") << "the rates agree";
}

TEST_F(SerialPtyTest, ARateOtherThanTheFirmwaresIsSaidOncePerChange) {
    StartOn(echoFirmware, uartCrystalHz);
    FarEnd far(terminal->name());
    Slices(2);
    EXPECT_EQ(terminal->rateNotice(), "") << "no terminal program has set the line up yet";

    const std::string faster = "The terminal is at 115200 baud, the firmware at 9600 8N1.";
    far.SetRate(B115200);
    Slices(3);
    EXPECT_EQ(terminal->rateNotice(), faster);
    far.SetRate(B9600);
    Slices(1);
    EXPECT_EQ(terminal->rateNotice(), "");
    far.SetRate(B4800);
    Slices(2);
    EXPECT_EQ(Notices(), "vardek: " + faster + "\nvardek: The terminal is at 4800 baud, the firmware at 9600 8N1.\n");
    far.Send("ok");
    EXPECT_EQ(ReceiveWhileRunning(far, 2), "ok") << "bytes, not bits: the rates need not agree";
}

TEST_F(SerialPtyTest, ATerminalThatQuitsAndComesBackStartsAfresh) {
    StartOn(echoFirmware, uartCrystalHz);
    {
        FarEnd first(terminal->name());
        first.SetRate(B9600);
        first.Send("a");
        ASSERT_EQ(ReceiveWhileRunning(first, 1), "a");
    }
    Slices(1);
    const std::uint8_t unheard[] = {'x', 'y'};
    QueueSerialInput(unheard);  // echoed while nobody is there
    Slices(10);
    ASSERT_EQ(SerialSentSince(0).next, 3u);

    FarEnd second(terminal->name());
    ASSERT_TRUE(second.opened());
    second.Send("b");
    EXPECT_EQ(ReceiveWhileRunning(second, 1), "b");
}

TEST_F(SerialPtyTest, AReaderThatFallsBehindLosesTheNewestBytesAndIsToldHowMany) {
    StartOn(streamFirmware, 24'000'000);
    FarEnd far(terminal->name());
    far.SetRate(B4000000);
    Slices(150);  // 3 s: 200 kB, more than the line and the backlog hold
    EXPECT_NE(Notices().find(" is not read as fast as the firmware sends"), std::string::npos) << Notices();

    // Read until the backlog drains and the count is told, then what the
    // system still holds.
    std::string received;
    std::uint64_t dropped = 0;
    const std::uint64_t sent = SerialSentSince(0).next;
    for (const auto end = Clock::now() + std::chrono::seconds(20); received.size() + dropped < sent;) {
        ASSERT_LT(Clock::now(), end) << Notices();
        const std::string more = far.Received();
        received += more;
        run.PumpTerminal();
        if (more.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::string toldSoFar = Notices();
        std::smatch told;
        if (dropped == 0 && std::regex_search(toldSoFar, told, std::regex(" is read again; ([0-9,]+) bytes the firmware "
                                                                          "sent were dropped\\.\n"))) {
            dropped = std::stoull(std::regex_replace(told[1].str(), std::regex(","), ""));
        }
    }
    EXPECT_GT(dropped, 0u);
    EXPECT_GE(received.size(), SerialPty::maxUnwritten);
    for (std::size_t k = 0; k < received.size(); ++k) {
        ASSERT_EQ(static_cast<std::uint8_t>(received[k]), k % 256) << "what arrives is whole up to the gap, at " << k;
    }
}

TEST_F(SerialPtyTest, WhatWasSentBeforeARestartStillReachesTheTerminalAndTheNewBytesToo) {
    StartOn(echoFirmware, uartCrystalHz);
    FarEnd far(terminal->name());
    const std::uint8_t before[] = {'o', 'l', 'd'};
    QueueSerialInput(before);
    std::array<std::uint8_t, samplesPerSlice> samples{};
    for (int i = 0; i < 10; ++i) run.StepSlice(samples);  // echoed, not pumped
    run.Start(echoFirmware);
    const std::uint8_t after[] = {'n', 'e', 'w'};
    QueueSerialInput(after);
    EXPECT_EQ(ReceiveWhileRunning(far, 6), "oldnew");
}

// Pauses the debugger's run from a thread of its own after `delay`, unless
// the test is over first.
class PauseLater {
public:
    PauseLater(Debugger& debugger, Clock::duration delay)
        : thread_([&debugger, end = Clock::now() + delay](const std::stop_token& over) {
              while (!over.stop_requested() && Clock::now() < end)
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              if (!over.stop_requested()) debugger.RequestPause();
          }) {}

private:
    std::jthread thread_;
};

// The console's run while the terminal is joined.
class TerminalConsoleTest : public SerialPtyTest {
protected:
    void SetUp() override {
        SerialPtyTest::SetUp();
        run.Start(echoFirmware, MachineSetup{MachineModel::At89c2051, uartCrystalHz, BellPin::P1_7});
        debugger.Attach(FirmwareImage{echoFirmware, ""}, std::nullopt);
    }
    Debugger debugger{run};
    TerminalConsoleLink link{run};
};

TEST_F(TerminalConsoleTest, TheTerminalsBytesArriveWhileItRunsToABreakpoint) {
    debugger.AddCodeBreakpoint(echoReceived);
    FarEnd far(terminal->name());
    far.Send("k");
    const PauseLater shouldTheByteNeverCome(debugger, std::chrono::seconds(10));
    const StopEvent stop = link.Run(debugger, Debugger::unlimited);
    EXPECT_EQ(stop.reason, StopReason::Breakpoint);
    EXPECT_EQ(stop.pc, echoReceived);
    EXPECT_EQ(stop.breakpoint, 1);
    EXPECT_EQ(stop.steps, debugger.StepsSinceReset());
}

TEST_F(TerminalConsoleTest, ItStopsAtItsCountOrAPause) {
    const StopEvent counted = link.Run(debugger, 30'000);
    EXPECT_EQ(counted.reason, StopReason::StepLimit);
    EXPECT_EQ(counted.steps, 30'000u);

    const PauseLater pauser(debugger, std::chrono::milliseconds(100));
    const StopEvent paused = link.Run(debugger, Debugger::unlimited);
    EXPECT_EQ(paused.reason, StopReason::Paused);
}

// However loaded the host, the firmware never runs ahead of the wall clock
// by more than the slice it is in.
TEST_F(TerminalConsoleTest, TheFirmwareKeepsToTheWallClock) {
    const std::uint64_t cyclesBefore = machine.cycles;
    const auto start = std::chrono::steady_clock::now();
    link.Run(debugger, 200'000);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    const double machineSeconds = static_cast<double>(machine.cycles - cyclesBefore) * 12 / uartCrystalHz;
    ASSERT_GT(machineSeconds, 0.3);
    EXPECT_GE(wall.count(), machineSeconds - 0.02);
}

}  // namespace

}  // namespace vardek
