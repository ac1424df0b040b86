// The console's serial and send on the AT89C2051: what the firmware sent,
// with its rate and frame, and bytes queued for RXD that it echoes.
#include <gtest/gtest.h>

#include "core/serial_port.h"
#include "host/debugger/console_commands.h"
#include "host/text/count_text.h"
#include "host/text/serial_text.h"
#include "tests/host/debugger/debugger_fixture.h"

namespace vardek {

namespace {

// Mode 1 from timer 1 (TH1 = 0xFD: 10,417 baud at 12 MHz), sends "hi",
// BEL and CR LF, then echoes every byte it receives.
//   0000 75 89 20     mov  TMOD,#0x20
//   0003 75 8D FD     mov  TH1,#0xFD
//   0006 75 8B FD     mov  TL1,#0xFD
//   0009 75 98 50     mov  SCON,#0x50
//   000C D2 8E        setb TR1
//   000E 90 00 30     mov  DPTR,#text
//   0011 E4     next: clr  a
//   0012 93           movc a,@a+DPTR
//   0013 60 0A        jz   echo
//   0015 F5 99        mov  SBUF,a
//   0017 30 99 FD     jnb  TI,$
//   001A C2 99        clr  TI
//   001C A3           inc  DPTR
//   001D 80 F2        sjmp next
//   001F 30 98 FD echo: jnb RI,$
//   0022 C2 98        clr  RI
//   0024 E5 99        mov  a,SBUF
//   0026 F5 99        mov  SBUF,a
//   0028 30 99 FD     jnb  TI,$
//   002B C2 99        clr  TI
//   002D 80 F0        sjmp echo
//   002F 00
//   0030        text: "hi\a\r\n"
std::vector<std::uint8_t> EchoImage() {
    std::vector<std::uint8_t> image = {
        0x75, 0x89, 0x20, 0x75, 0x8D, 0xFD, 0x75, 0x8B, 0xFD, 0x75, 0x98, 0x50, 0xD2, 0x8E, 0x90, 0x00,
        0x30, 0xE4, 0x93, 0x60, 0x0A, 0xF5, 0x99, 0x30, 0x99, 0xFD, 0xC2, 0x99, 0xA3, 0x80, 0xF2, 0x30,
        0x98, 0xFD, 0xC2, 0x98, 0xE5, 0x99, 0xF5, 0x99, 0x30, 0x99, 0xFD, 0xC2, 0x99, 0x80, 0xF0, 0x00,
    };
    for (char c : std::string_view("hi\a\r\n")) image.push_back(static_cast<std::uint8_t>(c));
    image.push_back(0);
    return image;
}

class ConsoleSerialTest : public ::testing::Test {
protected:
    void SetUp() override { debugger.Load({EchoImage(), ""}, std::nullopt); }
    std::vector<std::string> Run(std::string_view line) { return interpreter.Execute(line).lines; }
    BareMachine target{MachineModel::At89c2051};
    Debugger debugger{target};
    CommandInterpreter interpreter{debugger};
};

using Lines = std::vector<std::string>;

const std::string rateLine = "10417 baud: 8.5 % off 9600";
const std::string warningLine = "warning: more than 2 % off 9600 baud; a terminal at a standard rate reads garbage";

TEST_F(ConsoleSerialTest, SerialShowsWhatWasSentSinceTheLastTimeWithTheRate) {
    Run("step 5000");
    EXPECT_EQ(Run("serial"), (Lines{rateLine, warningLine, "hi\\x07", "(5 bytes)"}));
    EXPECT_EQ(Run("serial"), (Lines{rateLine, warningLine, "(0 bytes)"}));
    // After a reset the port counts its bytes afresh.
    Run("reset");
    Run("step 5000");
    EXPECT_EQ(Run("serial"), (Lines{rateLine, warningLine, "hi\\x07", "(5 bytes)"}));
}

// An expect serial holds once for text sent since the last one that held.
TEST_F(ConsoleSerialTest, ExpectSerialMatchesEachTextOnce) {
    Run("step 5000");
    EXPECT_EQ(interpreter.Execute("expect serial hi").checkFailed, false);
    const CommandOutput again = interpreter.Execute("expect serial hi");
    EXPECT_TRUE(again.checkFailed);
    EXPECT_EQ(again.lines, (Lines{"expected serial 'hi', found '\\x07'"}));
    Run(R"(send "ok\n")");
    Run("step 20000");
    const CommandOutput echoed = interpreter.Execute(R"(expect serial "ok\n")");
    EXPECT_FALSE(echoed.checkFailed);
    EXPECT_EQ(echoed.lines, (Lines{"ok: serial 'ok\\n'"}));
}

TEST_F(ConsoleSerialTest, SendQueuesTextOrBytesThatTheFirmwareEchoes) {
    Run("step 5000");
    Run("serial");
    EXPECT_EQ(Run(R"(send "ok\x21\n")"), (Lines{"queued 4 bytes for RXD, 4 waiting"}));
    EXPECT_EQ(Run("send 0x41 66 0103"), (Lines{"queued 3 bytes for RXD, 7 waiting"}));
    Run("step 20000");
    EXPECT_EQ(Run("serial"), (Lines{rateLine, warningLine, "ok!", "ABC", "(7 bytes)"}));
}

TEST_F(ConsoleSerialTest, MistakesQueueNothing) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"send 0x41 0x100", "error: The byte 0x100 is out of range: it goes from 0x00 to 0xff."},
        {"send 0x41 x", "error: 'x' is not a number; the byte is a number from 0x00 to 0xff."},
        {R"(send ab\q)", R"(error: The text 'ab\q' has an escape C does not know or one left unfinished.)"},
        {R"(send ab\)", R"(error: The text 'ab\' has an escape C does not know or one left unfinished.)"},
        {"send", "error: Wrong number of arguments (usage: send TEXT | send BYTE...)."},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.line), Lines{c.error}) << c.line;
    EXPECT_EQ(SerialInputWaiting(), 0u);
}

// Mode 0 sends a byte every few machine cycles: past the bytes the port
// keeps, serial says how many were dropped before the ones it shows.
//   0000 75 98 00        mov  SCON,#0
//   0003 F5 99     next: mov  SBUF,a
//   0005 30 99 FD        jnb  TI,$
//   0008 C2 99           clr  TI
//   000A 04              inc  a
//   000B 80 F6           sjmp next
TEST(ConsoleSerial, OutputPastWhatThePortKeepsIsDroppedAndSaidSo) {
    BareMachine target{MachineModel::At89c2051};
    Debugger debugger{target};
    debugger.Load({{0x75, 0x98, 0x00, 0xF5, 0x99, 0x30, 0x99, 0xFD, 0xC2, 0x99, 0x04, 0x80, 0xF6}, ""}, std::nullopt);
    CommandInterpreter interpreter{debugger};
    interpreter.Execute("run 12000000");
    const std::uint64_t sent = SerialSentSince(~std::uint64_t{0}).next;
    ASSERT_GT(sent, serialOutputKept);
    const Lines lines = interpreter.Execute("serial").lines;
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "1000000 bit/s shift register");
    EXPECT_EQ(lines[1], std::string("earlier output dropped (").append(CountText(sent - serialOutputKept)).append(" bytes)"));
    EXPECT_EQ(lines.back(), std::string("(").append(CountText(serialOutputKept)).append(" bytes)"));
}

TEST(ConsoleSerial, TheDesignedMachineHasNoSerialPort) {
    BareMachine target;
    Debugger debugger{target};
    debugger.Load({nested::Image(), ""}, std::nullopt);
    CommandInterpreter interpreter{debugger};
    const std::string error =
        "error: The serial port is the AT89C2051's; the designed machine has none (run with --model at89c2051).";
    EXPECT_EQ(interpreter.Execute("serial").lines, Lines{error});
    EXPECT_EQ(interpreter.Execute("send hi").lines, Lines{error});
}

TEST(SerialText, UnprintableBytesAsHexAndLinesAtTheirEnds) {
    const std::vector<std::uint8_t> bytes = {'a', '\t', 0xFF, '\n', '\r', 'b', '\r', '\n', 'c'};
    EXPECT_EQ(SerialTextLines(bytes), (Lines{"a\\x09\\xff", "\\x0db", "c"}));
    EXPECT_TRUE(SerialTextLines({}).empty());
    EXPECT_EQ(SerialText(bytes), "a\\x09\\xff\n\\x0db\nc");
    EXPECT_EQ(SerialText(std::vector<std::uint8_t>{'\n', '\n', 'd', '\r', '\n'}), "\n\nd\n");
}

TEST(SerialText, CEscapes) {
    EXPECT_EQ(ParseCEscapes(R"(a\n\x4g\101\0\\\")"),
              (std::vector<std::uint8_t>{'a', '\n', 0x04, 'g', 'A', 0, '\\', '"'}));
    EXPECT_FALSE(ParseCEscapes(R"(\x)"));
    EXPECT_FALSE(ParseCEscapes(R"(\400)"));
}

}  // namespace

}  // namespace vardek
