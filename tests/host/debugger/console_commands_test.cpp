// The console's command language in process: the answers of the commands
// that show things, and one "error:" line for each kind of mistake, after
// which nothing has changed.
#include <gtest/gtest.h>

#include "host/debugger/console_commands.h"
#include "tests/host/debugger/debugger_fixture.h"

namespace vardek {

namespace {

class ConsoleCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { debugger.Load({nested::Image(), ""}, std::nullopt); }
    std::vector<std::string> Run(std::string_view line) { return interpreter.Execute(line).lines; }
    BareMachine target;
    Debugger debugger{target};
    CommandInterpreter interpreter{debugger};
};

TEST_F(ConsoleCommandsTest, RegistersOneALineWithTheStepsAndCyclesLast) {
    Run("step 2");
    const std::vector<std::string> expected = {
        "PC    0x0018", "A     0x00",   "B     0x00", "PSW   0x00 CY=0 AC=0 F0=0 RS1=0 RS0=0 OV=0 P=0",
        "SP    0x32",   "DPTR  0x0000", "R0    0x00", "R1    0x00",
        "R2    0x00",   "R3    0x00",   "R4    0x00", "R5    0x00",
        "R6    0x00",   "R7    0x00",   "TMOD  0x00", "TCON  0x00",
        "TL0   0x00",   "TH0   0x00",   "TL1   0x00", "TH1   0x00",
        "P1    0xff",   "P3    0xff",   "IE    0x60", "IP    0xe0",
        "steps 2",      "cycles 4",  // MOV SP,#data and LCALL take two machine cycles each
    };
    EXPECT_EQ(Run("regs"), expected);
    // R0-R7 follow the bank, and the flags read by letter.
    Run("set sfr 0xd0 0x99");
    Run("set iram 0x18 0x5a");
    const std::vector<std::string> regs = Run("regs");
    EXPECT_EQ(regs[3], "PSW   0x99 CY=1 AC=0 F0=0 RS1=1 RS0=1 OV=0 P=1");
    EXPECT_EQ(regs[6], "R0    0x5a");
}

TEST_F(ConsoleCommandsTest, DumpIsHexAndAsciiSixteenBytesALine) {
    // A short last line keeps the ASCII column where the full ones have it.
    const auto padding = [](int missingBytes) { return std::string(3 * missingBytes, ' '); };
    Run("set xram 0x1000 0x48 0x69 0 0x7f 0x20");
    EXPECT_EQ(Run("dump xram 0x1000 20"),
              (std::vector<std::string>{"1000: 48 69 00 7f 20 00 00 00 00 00 00 00 00 00 00 00  Hi.. ...........",
                                        "1010: 00 00 00 00" + padding(12) + "  ...."}));
    // Without a length: 64 bytes, or up to the end of the space.
    EXPECT_EQ(Run("dump code 0").size(), 4u);
    EXPECT_EQ(Run("dump iram 0x78"),
              (std::vector<std::string>{"78: 00 00 00 00 00 00 00 00" + padding(8) + "  ........"}));
    EXPECT_EQ(Run("dump sfr 0x90 1"), (std::vector<std::string>{"90: ff" + padding(15) + "  ."}));
}

TEST_F(ConsoleCommandsTest, DisassemblyFromPcOrAnAddress) {
    EXPECT_EQ(Run("dis 0x18 4"), (std::vector<std::string>{"0018: 05 40     inc 0x40", "001a: 11 20     acall 0x0020",
                                                           "001c: 11 20     acall 0x0020", "001e: 22        ret"}));
    EXPECT_EQ(Run("dis").size(), 10u);
    EXPECT_EQ(Run("dis").front(), "0000: 75 81 30  mov SP,#0x30");
}

TEST_F(ConsoleCommandsTest, BreakpointsListedByNumber) {
    EXPECT_EQ(Run("info break"), (std::vector<std::string>{"no breakpoints"}));
    EXPECT_EQ(Run("break 0x20"), (std::vector<std::string>{"breakpoint 1 at 0x0020"}));
    EXPECT_EQ(Run("watch 0x90"), (std::vector<std::string>{"watch 2 at 0x90 P1"}));
    EXPECT_EQ(Run("watch 65"), (std::vector<std::string>{"watch 3 at 0x41"}));
    debugger.EnableBreakpoint(2, false);
    EXPECT_EQ(Run("info break"),
              (std::vector<std::string>{"1 break 0x0020 enabled", "2 watch 0x90 P1 disabled", "3 watch 0x41 enabled"}));
    EXPECT_EQ(Run("delete 2"), (std::vector<std::string>{"deleted 2"}));
    EXPECT_EQ(Run("info break").size(), 2u);
}

TEST_F(ConsoleCommandsTest, BlankLinesAndCommentsDoNothing) {
    EXPECT_TRUE(Run("").empty());
    EXPECT_TRUE(Run("   \t").empty());
    EXPECT_TRUE(Run("# step 5").empty());
    EXPECT_EQ(debugger.StepsSinceReset(), 0u);
    EXPECT_TRUE(interpreter.Execute("quit").quit);
}

struct BadCommand {
    const char* name;
    std::string_view line;
    const char* error;
};

class BadCommandTest : public ConsoleCommandsTest, public ::testing::WithParamInterface<BadCommand> {};

TEST_P(BadCommandTest, AnswersOneErrorLineAndChangesNothing) {
    Run("step 3");
    Run("break 0x30");
    const std::vector<std::string> before = Run("regs");
    const CommandOutput output = interpreter.Execute(GetParam().line);
    EXPECT_EQ(output.lines, (std::vector<std::string>{std::string("error: ") + GetParam().error}));
    EXPECT_FALSE(output.quit);
    EXPECT_EQ(Run("regs"), before);
    EXPECT_EQ(Run("info break"), (std::vector<std::string>{"1 break 0x0030 enabled"}));
    EXPECT_EQ(machine.iram[0x7F], 0);
    EXPECT_EQ(debugger.ImageBytes(), nested::Image().size());
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, BadCommandTest,
    ::testing::Values(
        BadCommand{"Unknown", "frobnicate 3", "Unknown command 'frobnicate'; vardek --help lists the commands."},
        BadCommand{"UpperCase", "STEP", "Unknown command 'STEP'; vardek --help lists the commands."},
        BadCommand{"StepZero", "step 0", "The step count 0 is out of range: it goes from 1 to 1000000000000."},
        BadCommand{"StepNegative", "step -1",
                   "'-1' is not a number; the step count is a number from 1 to 1000000000000."},
        BadCommand{"StepFloat", "step 1e3",
                   "'1e3' is not a number; the step count is a number from 1 to 1000000000000."},
        BadCommand{"StepBareHexPrefix", "step 0x",
                   "'0x' is not a number; the step count is a number from 1 to 1000000000000."},
        BadCommand{"StepBadOctal", "step 09",
                   "'09' is not a number; the step count is a number from 1 to 1000000000000."},
        BadCommand{"StepHuge", "run 99999999999999999999999",
                   "The step count 99999999999999999999999 is out of range: it goes from 1 to 1000000000000."},
        BadCommand{"StepTwoNumbers", "step 1 2", "Wrong number of arguments (usage: step [N])."},
        BadCommand{"NextWithArgument", "next 2", "Wrong number of arguments (usage: next)."},
        BadCommand{"BreakBeyondCode", "break 0x10000",
                   "The code address 0x10000 is out of range: it goes from 0x0000 to 0xffff."},
        BadCommand{"BreakNothing", "break", "Wrong number of arguments (usage: break ADDR | break FILE.c:LINE)."},
        BadCommand{"BreakSourceWithoutDebugFile", "break probe.c:12",
                   "There is no debug file, so source lines have no addresses."},
        BadCommand{"BreakSourceWithoutFile", "break :12", "The breakpoint ':12' needs a file name before the colon."},
        BadCommand{"BreakLineZero", "break probe.c:0", "The line 0 is out of range: it goes from 1 to 1000000."},
        BadCommand{"BreakLineNotANumber", "break probe.c:main",
                   "'main' is not a number; the line is a number from 1 to 1000000."},
        BadCommand{"WatchBeyondSfrs", "watch 0x100",
                   "The iram or SFR address 0x100 is out of range: it goes from 0x00 to 0xff."},
        BadCommand{"DeleteUnknown", "delete 7", "There is no breakpoint 7."},
        BadCommand{"DeleteZero", "delete 0", "The breakpoint number 0 is out of range: it goes from 1 to 2147483647."},
        BadCommand{"InfoAlone", "info", "Wrong number of arguments (usage: info break|locals|stack)."},
        BadCommand{"InfoOther", "info regs", "Unknown info 'regs'; say info break, info locals or info stack."},
        BadCommand{"RegsWithArgument", "regs a", "Wrong number of arguments (usage: regs)."},
        BadCommand{"DisCountZero", "dis 0 0", "The count 0 is out of range: it goes from 1 to 1000."},
        BadCommand{"DisTooMany", "dis 0 1 2", "Wrong number of arguments (usage: dis [ADDR] [COUNT])."},
        BadCommand{"DumpNoAddress", "dump iram",
                   "Wrong number of arguments (usage: dump iram|sfr|xram|code ADDR [LEN])."},
        BadCommand{"DumpUnknownSpace", "dump ram 0", "'ram' is not a memory space; say iram, sfr, xram or code."},
        BadCommand{"DumpIramAboveRam", "dump iram 0x80",
                   "The iram address 0x80 is out of range: it goes from 0x00 to 0x7f."},
        BadCommand{"DumpSfrBelowSfrs", "dump sfr 0x7f",
                   "The sfr address 0x7f is out of range: it goes from 0x80 to 0xff."},
        BadCommand{"DumpPastTheEnd", "dump iram 0x70 17", "The length 17 is out of range: it goes from 1 to 16."},
        BadCommand{"SetPastTheEnd", "set iram 0x7f 1 2",
                   "2 bytes from 0x7f do not fit in iram, which runs from 0x00 to 0x7f."},
        BadCommand{"SetByteTooLarge", "set iram 0x7f 0x100",
                   "The byte 0x100 is out of range: it goes from 0x00 to 0xff."},
        BadCommand{"SetNoBytes", "set iram 0x7f", "Wrong number of arguments (usage: set iram ADDR BYTE...)."},
        BadCommand{"SetPcAlone", "set pc",
                   "Wrong number of arguments (usage: set iram|sfr|xram|code ADDR BYTE... | set pc ADDR | set var NAME "
                   "VALUE)."},
        BadCommand{"SetPcTwice", "set pc 1 2", "Wrong number of arguments (usage: set pc ADDR)."},
        BadCommand{"SetPcBeyondCode", "set pc 0x10000",
                   "The code address 0x10000 is out of range: it goes from 0x0000 to 0xffff."},
        BadCommand{"LoadMissing", "load /no/such/image.bin",
                   "The firmware image \"/no/such/image.bin\" does not exist."},
        BadCommand{"LoadNothing", "load", "Wrong number of arguments (usage: load IMAGE)."},
        BadCommand{"LoadPathWithNul", std::string_view("load /tmp/probe.ihx\0.bin", 24),
                   "The path '/tmp/probe.ihx\\0.bin' holds a NUL character, which no file name can."},
        BadCommand{"QuitWithArgument", "quit now", "Wrong number of arguments (usage: quit)."}),
    [](const ::testing::TestParamInfo<BadCommand>& command) { return std::string(command.param.name); });

}  // namespace

}  // namespace vardek
