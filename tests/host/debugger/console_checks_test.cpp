// The console as a firmware test runner: run-for in emulated time, the
// forms of expect, FAIL lines and the exit status, and a script's JUnit
// report, through the real program.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "tests/host/debugger/debugger_fixture.h"
#include "tests/host/host_fixture.h"

namespace vardek {

namespace {

using test_support::Outcome;

Outcome RunConsole(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {VARDEK_PROGRAM, "--console"});
    test_support::Command command = WindowlessCommand(std::move(args));
    command.input = input;
    return test_support::Run(std::move(command));
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

#ifdef VALUES_IHX
// Each expect form once as it holds and once as it does not, on a program
// stopped where main has set its C values.
TEST(ConsoleChecksTest, EachFormOfExpectHoldsOrSaysWhatItFound) {
    const std::string line = std::to_string(MarkedLine(VALUES_SOURCE, "main"));
    const Outcome outcome = RunConsole({VALUES_IHX}, "break values.c:" + line +
                                                         "\n"
                                                         "run\n"
                                                         "expect results {197, -13, 0}\n"
                                                         "expect results[1] -13\n"
                                                         "expect results[1] 13\n"
                                                         "expect letter 65\n"
                                                         "expect line values.c:" + line +
                                                         "\n"
                                                         "expect line values.c:1\n"
                                                         "expect iram 0x08 7\n"
                                                         "expect sfr 0x90 0xff\n"
                                                         "expect p1 0xff\n"
                                                         "expect nosuch 1\n");
    EXPECT_EQ(outcome.exitStatus, 1);
    const std::string& out = outcome.out;
    for (const std::string& expected : {
             std::string("\nok: results = {197, -13, 0}\n"),
             std::string("\nok: results[1] = -13\n"),
             std::string("\nFAIL line 5: expected results[1] = 13, found -13\n"),
             std::string("\nok: letter = 65\n"),
             "\nok: pc at values.c:" + line + "\n",
             std::string("\nFAIL line 8: expected pc at values.c:1, found pc 0x"),
             std::string("\nFAIL line 9: expected iram 0x08 = 0x07, found 0x"),
             std::string("\nok: sfr 0x90 = 0xff\n"),
             std::string("\nok: P1 = 0xff\n"),
             // Typed at the console, a mistake is an error, not a failed check.
             std::string("\nerror: There is no variable nosuch here.\n"),
         }) {
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\nin:\n" << out;
    }
}

TEST(ConsoleChecksTest, RunForStopsAtABreakpoint) {
    const std::string line = std::to_string(MarkedLine(VALUES_SOURCE, "look"));
    const Outcome outcome = RunConsole({VALUES_IHX}, "break values.c:" + line + "\nrun-for 1\nexpect line values.c:" + line + "\n");
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.out;
    EXPECT_TRUE(std::regex_search(outcome.out, std::regex("\nbreakpoint 1, [0-9,]+ steps, pc 0x[0-9a-f]{4} in look at values\\.c:" + line + "\n")))
        << outcome.out;
}
#endif

#ifdef DOORBELL_IHX
// The demo doorbell's own firmware test passes on the machine it was built
// for, and its report has one passing case per section.
TEST(ConsoleChecksTest, TheDoorbellScriptPassesWithAJunitReport) {
    TemporaryFolder folder;
    const std::filesystem::path report = folder.path() / "report.xml";
    const Outcome outcome = RunConsole({"--script", DOORBELL_SCRIPT, "--junit", report.string(), DOORBELL_IHX});
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.out;
    EXPECT_NE(outcome.out.find("\n6 checks passed\n"), std::string::npos) << outcome.out;
    const std::string xml = ReadText(report);
    EXPECT_NE(xml.find("<testsuite name=\"doorbell_chime.script\" tests=\"3\" failures=\"0\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<testcase name=\"the first three notes\" classname=\"doorbell_chime.script\"/>"),
              std::string::npos)
        << xml;
}

// A tune a semitone off fails where it is heard, and the report names the line.
TEST(ConsoleChecksTest, AFailingExpectFailsItsCaseAndTheExitStatus) {
    TemporaryFolder folder;
    const std::filesystem::path script = folder.Write("wrong.script",
                                                      "# test: quiet before\n"
                                                      "run-for 0.1\n"
                                                      "expect tone none\n"
                                                      "# test: rings\n"
                                                      "press\n"
                                                      "run-for 0.25\n"
                                                      "expect tone 540.9\n");
    const std::filesystem::path report = folder.path() / "report.xml";
    const Outcome outcome = RunConsole({"--script", script.string(), "--junit", report.string(), DOORBELL_IHX});
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_NE(outcome.out.find("\nFAIL line 7: expected 540.9 Hz, found 510."), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("\n1 failure in 2 checks\n"), std::string::npos) << outcome.out;
    const std::string xml = ReadText(report);
    EXPECT_NE(xml.find("tests=\"2\" failures=\"1\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<failure message=\"line 7: expected 540.9 Hz, found 510."), std::string::npos) << xml;
    EXPECT_NE(xml.find("<testcase name=\"quiet before\" classname=\"wrong.script\"/>"), std::string::npos) << xml;
}
#endif

TEST(ConsoleChecksTest, ScriptAndReportMistakesAreRefused) {
    TemporaryFolder folder;
    const std::filesystem::path script = folder.Write("s.script", "quit\n");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--script", "/no/such.script"}, "vardek: The script /no/such.script does not exist.\n"},
        {{"--junit", "r.xml"}, "vardek: --junit only goes with --script.\n"},
        {{"--script", script.string(), "--junit", script.string()}, "vardek: --junit needs a file other than the script.\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = RunConsole(c.args);
        EXPECT_NE(outcome.exitStatus, 0);
        EXPECT_EQ(outcome.out.substr(0, c.message.size()), c.message) << outcome.out;
    }
    const Outcome render = test_support::Run(
        WindowlessCommand({VARDEK_PROGRAM, "--render", (folder.path() / "o.wav").string(), "--seconds", "1", "--script", script.string()}));
    EXPECT_EQ(render.exitStatus, 2);
    EXPECT_NE(render.out.find("--script only goes with --console."), std::string::npos) << render.out;
}

}  // namespace

}  // namespace vardek
