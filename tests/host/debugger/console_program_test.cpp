// vardek --console end to end: the real program reads a script on standard
// input and its whole transcript is compared; bad commands and lines do not
// stop it, and the end of the input ends it with status 0.
#include <gtest/gtest.h>

#include <regex>

#include "tests/host/debugger/debugger_fixture.h"
#include "tests/host/host_fixture.h"

namespace vardek {

namespace {

using test_support::Outcome;

// vardek --console ARGS reading `script`; its standard error joined to its output.
Outcome RunConsole(std::vector<std::string> args, const std::string& script) {
    args.insert(args.begin(), {VARDEK_PROGRAM, "--console"});
    test_support::Command command = WindowlessCommand(std::move(args));
    command.input = script;
    return test_support::Run(std::move(command));
}

std::string Image(const TemporaryFolder& folder) {
    const std::vector<std::uint8_t> bytes = nested::Image();
    return folder.Write("nested.bin", std::string(bytes.begin(), bytes.end())).string();
}

TEST(ConsoleProgramTest, AScriptedSessionByAddress) {
    TemporaryFolder folder;
    const std::string image = Image(folder);
    const Outcome outcome = RunConsole({image},
                                              "break 0x20\n"
                                              "watch 0x41\n"
                                              "run\n"
                                              "finish\n"
                                              "next\n"
                                              "step 2\n"
                                              "run\n"
                                              "delete 1\n"
                                              "run 10\n"
                                              "bogus\n"
                                              "press\n"
                                              "release\n"
                                              "reset\n"
                                              "dump iram 0x40 4\n"
                                              "quit\n"
                                              "step\n");
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "loaded " + image + ", 67 bytes\n" +
                                  "breakpoint 1 at 0x0020\n"
                                  "watch 2 at 0x41\n"
                                  "breakpoint 1, 4 steps, pc 0x0020\n"
                                  "watch 2 at 0x41: 0x00 -> 0x01, 3 steps, pc 0x0025\n"
                                  "stepped over, 1 step, pc 0x0027\n"
                                  "breakpoint 1, 2 steps, pc 0x0020\n"
                                  "watch 2 at 0x41: 0x01 -> 0x02, 3 steps, pc 0x0025\n"
                                  "deleted 1\n"
                                  "watch 2 at 0x41: 0x02 -> 0x03, 9 steps, pc 0x0025\n"
                                  "error: Unknown command 'bogus'; vardek --help lists the commands.\n"
                                  "button pressed, P1 0x7f\n"
                                  "button released, P1 0xff\n"
                                  "reset, pc 0x0000\n"
                                  "40: 00 00 00 00" +
                                  std::string(36, ' ') + "  ....\n");
}

TEST(ConsoleProgramTest, EndOfInputOverlongLinesAndUnusableDebugFiles) {
    TemporaryFolder folder;
    const std::string image = Image(folder);
    folder.Write("nested.cdb",
                 "\x7f"
                 "ELF garbage\n");
    const Outcome outcome = RunConsole({image}, std::string(5000, 's') + "\nbreak 0x20\nrun");  // no line end
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "loaded " + image + ", 67 bytes\n" + "note: The debug file \"" +
                                  (folder.path() / "nested.cdb").string() +
                                  "\" is not one vardek can read: line 1 is not an SDCC debug record. Debugging "
                                  "goes on by address.\n"
                                  "error: The command is longer than 4096 bytes.\n"
                                  "breakpoint 1 at 0x0020\n"
                                  "breakpoint 1, 4 steps, pc 0x0020\n");
}

// The machine options reach the console: the part's reset values, its
// machine cycles, the button on P3.2, and a reset that stays on the part.
TEST(ConsoleProgramTest, TheMachineOptionsChooseTheMachine) {
    TemporaryFolder folder;
    const std::string image = Image(folder);
    const Outcome outcome =
        RunConsole({"--model", "at89c2051", "--button", "p3.2", image}, "step 2\nregs\npress\nreset\nregs\n");
    EXPECT_EQ(outcome.exitStatus, 0);
    const std::string& text = outcome.out;
    EXPECT_NE(text.find("IE    0x00\nIP    0x00\nsteps 2\ncycles 4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("button pressed, P3 0xfb\n"), std::string::npos) << text;
    EXPECT_NE(text.find("IE    0x00\nIP    0x00\nsteps 0\ncycles 0\n"), std::string::npos) << text;
}

// Timer 0 counting T0's falling edges: mov TMOD,#0x05; setb TR0; sjmp $.
std::string EdgeCounter(const TemporaryFolder& folder) {
    return folder.Write("counter.bin", std::string("\x75\x89\x05\xD2\x8C\x80\xFE", 7)).string();
}

// A quarter second of a 1 kHz clock, then one edge by hand. Two steps of 3
// machine cycles and 299,998 of the 2-cycle loop are 0.6 s at 12 MHz.
TEST(ConsoleProgramTest, AStimulusDrivesThePinsAsTheConsoleRuns) {
    TemporaryFolder folder;
    const std::string stimulus =
        folder.Write("bench.txt", "0 clock t0 1000\n0.25 pin t0 1\n0.4 pin t0 0\n0.5 pin t0 1\n").string();
    const Outcome outcome = RunConsole({"--model", "at89c2051", "--stimulus", stimulus, EdgeCounter(folder)},
                                       "run 300000\ndump sfr 0x8a 3\n");
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_NE(outcome.out.find("\n8a: fb 00 00 "), std::string::npos) << "251 edges in TL0\n" << outcome.out;

    // A bad line stops the console before it starts.
    const std::string bad = folder.Write("bad.txt", "# bench\n0 clock t0 1000\n0.25 pin t0 2\n").string();
    const Outcome refused =
        RunConsole({"--model", "at89c2051", "--stimulus", bad, EdgeCounter(folder)}, "run 300000\n");
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.out, "vardek: " + bad + ":3: expected 0, 1 or free after the pin, found \"2\"\n");
}

// Idle until INT0, which the stimulus pulls low at 10 ms: a run in idle
// goes on to the handler at 0x0003.
//   0000 02 00 30     ljmp main
//   0003 05 30        inc  0x30
//   0005 32           reti
//   0030 D2 A8  main: setb EX0
//   0032 D2 88        setb IT0
//   0034 D2 AF        setb EA
//   0036 43 87 01 idle: orl PCON,#1
//   0039 80 FB        sjmp idle
TEST(ConsoleProgramTest, AStimulusWakesAnIdlePartAtItsTime) {
    TemporaryFolder folder;
    std::string bytes("\x02\x00\x30\x05\x30\x32", 6);
    bytes.resize(0x30, '\0');
    bytes += std::string("\xD2\xA8\xD2\x88\xD2\xAF\x43\x87\x01\x80\xFB", 11);
    const std::string image = folder.Write("idle.bin", bytes).string();
    const std::string stimulus = folder.Write("bench.txt", "0.01 pin int0 0\n0.02 pin int0 1\n").string();
    const Outcome outcome =
        RunConsole({"--model", "at89c2051", "--stimulus", stimulus, image}, "break 0x0003\nrun\nregs\n");
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_NE(outcome.out.find("breakpoint 1, "), std::string::npos) << outcome.out;
    EXPECT_TRUE(std::regex_search(outcome.out, std::regex("\ncycles 100[0-9][0-9]\n"))) << outcome.out;
}

// The bell button on RST: held, the chip is in reset; let go, it starts
// again with its RAM kept, and counts one more start.
//   0000 05 30     inc 0x30
//   0002 43 87 02  orl PCON,#2: power-down
//   0005 80 FE     sjmp $
TEST(ConsoleProgramTest, AButtonOnTheResetPinRestartsThePartWithItsRam) {
    TemporaryFolder folder;
    const std::string image = folder.Write("starts.bin", std::string("\x05\x30\x43\x87\x02\x80\xFE", 7)).string();
    const Outcome outcome = RunConsole({"--model", "at89c2051", "--button", "rst", image},
                                       "step 2\npress\nrelease\nstep 2\ndump iram 0x30 1\n");
    EXPECT_EQ(outcome.exitStatus, 0);
    const std::string& text = outcome.out;
    EXPECT_NE(text.find("button pressed, RST high: the chip is in reset\n"), std::string::npos) << text;
    EXPECT_NE(text.find("button released, RST low: the chip starts at 0x0000, RAM kept\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n30: 02 "), std::string::npos) << "two starts counted\n" << text;
}

// Random RAM at power-on shows the seed it was filled from; the same seed
// fills it the same again.
TEST(ConsoleProgramTest, ARandomPowerOnFillIsRepeatedFromItsSeed) {
    TemporaryFolder folder;
    const std::string image = EdgeCounter(folder);
    const auto dump = [&](const std::vector<std::string>& fill) {
        std::vector<std::string> args{"--model", "at89c2051"};
        args.insert(args.end(), fill.begin(), fill.end());
        args.push_back(image);
        const Outcome outcome = RunConsole(args, "dump iram 0x20 16\n");
        EXPECT_EQ(outcome.exitStatus, 0);
        return std::pair(outcome.out.substr(outcome.out.rfind("\n20: ") + 1), outcome.out);
    };
    const auto [zero, zeroOut] = dump({});
    EXPECT_EQ(zero, "20: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  ................\n");

    const auto [picked, pickedOut] = dump({"--power-on-ram", "random"});
    std::smatch seed;
    ASSERT_TRUE(std::regex_search(pickedOut, seed,
                                  std::regex("vardek: power-on RAM random:([0-9]+) "
                                             "\\(--power-on-ram random:\\1 repeats it\\)\n")))
        << pickedOut;
    EXPECT_NE(pickedOut.find("\npower-on RAM random:" + seed[1].str()), std::string::npos)
        << "in the console's own output too\n"
        << pickedOut;
    EXPECT_NE(picked, zero);
    EXPECT_EQ(dump({"--power-on-ram", "random:" + seed[1].str()}).first, picked);
    EXPECT_NE(dump({"--power-on-ram", "random:1"}).first, picked);
}

TEST(ConsoleProgramTest, AnImageThatCannotBeReadEndsWithStatus1) {
    const Outcome outcome = RunConsole({"/no/such/image.bin"}, "quit\n");
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.out, "vardek: The firmware image \"/no/such/image.bin\" does not exist.\n");
}

TEST(ConsoleProgramTest, HelpDocumentsTheConsole) {
    const Outcome outcome = test_support::Run(test_support::Command({VARDEK_PROGRAM, "--help"}));
    EXPECT_EQ(outcome.exitStatus, 0);
    const std::string& help = outcome.out;
    for (const char* command : {"--console",
                                "step [N]",
                                "next",
                                "finish",
                                "run [N]",
                                "break ADDR",
                                "break FILE.c:LINE",
                                "watch ADDR",
                                "delete N",
                                "info break",
                                "regs",
                                "dis [ADDR] [COUNT]",
                                "dump SPACE",
                                "set SPACE ADDR BYTE",
                                "set pc ADDR",
                                "press",
                                "release",
                                "reset",
                                "load IMAGE",
                                "run-for SECONDS",
                                "expect NAME VALUE",
                                "expect tone FREQ",
                                "--script FILE",
                                "--junit REPORT.xml",
                                "quit"}) {
        EXPECT_NE(help.find(command), std::string::npos) << command;
    }
}

#ifdef PROBE_IHX
TEST(ConsoleProgramTest, ASourceBreakpointInAnSdccProgram) {
    const unsigned line = MarkedLine(PROBE_SOURCE, "bump");
    const Outcome outcome = RunConsole({PROBE_IHX}, "break probe.c:" + std::to_string(line) + "\nrun\nnext\n");
    EXPECT_EQ(outcome.exitStatus, 0);
    const std::string at = "probe.c:" + std::to_string(line);
    const std::regex expected("loaded " PROBE_IHX
                              ", \\d+ bytes\n"
                              "debug file .*probe\\.cdb: 3 functions, \\d+ globals, \\d+ line records\n"
                              "breakpoint 1 at (0x[0-9a-f]{4}), " +
                              at +
                              "\n"
                              "breakpoint 1, \\d+ steps, pc \\1 in bump at " +
                              at +
                              "\n"
                              "stepped over, 1 step, pc 0x[0-9a-f]{4} in bump at " +
                              at + "\n");
    EXPECT_TRUE(std::regex_match(outcome.out, expected)) << outcome.out;
}
#endif

}  // namespace

}  // namespace vardek
