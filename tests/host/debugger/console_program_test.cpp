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
