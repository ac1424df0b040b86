// vardek --render --coverage and --profile end to end, and the console's
// coverage and profile commands, on C programs built by SDCC: covered.c's
// hit counts in the lcov tracefile, and genhtml's report made from it
// without a word on standard error; profiled.c's cycles to the cycle, by
// function and by line.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>

#include "tests/host/host_fixture.h"

namespace vardek {

namespace {

using test_support::Outcome;

// A program as SDCC left it: the image and its debug file (and the source)
// in one folder.
std::filesystem::path CopiedImage(const TemporaryFolder& folder, const std::filesystem::path& image) {
    for (const std::filesystem::path& file : {image, std::filesystem::path(image).replace_extension(".cdb")})
        std::filesystem::copy_file(file, folder.path() / file.filename());
    return folder.path() / image.filename();
}

std::filesystem::path CoveredImageIn(const TemporaryFolder& folder) {
    std::filesystem::copy_file(COVERED_SOURCE, folder.path() / "covered.c");
    return CopiedImage(folder, COVERED_IHX);
}

Outcome RenderWithCoverage(const std::filesystem::path& image, const std::filesystem::path& tracefile) {
    const std::filesystem::path wav = tracefile.parent_path() / "covered.wav";
    return test_support::Run(WindowlessCommand({VARDEK_PROGRAM, "--render", wav.string(), "--seconds", "0.1",
                                                "--model", "at89c2051", "--coverage", tracefile.string(),
                                                image.string()}));
}

// The console on the part running `steps`, then `command` FILE.
Outcome ConsoleWrites(const std::filesystem::path& image, const char* steps, const std::string& command,
                      const std::filesystem::path& file) {
    test_support::Command console = WindowlessCommand({VARDEK_PROGRAM, "--console", "--model", "at89c2051",
                                                       image.string()});
    console.input = std::string("run ") + steps + "\n" + command + " " + file.string() + "\n";
    return test_support::Run(std::move(console));
}

Outcome ConsoleCoverage(const std::filesystem::path& image, const std::filesystem::path& tracefile) {
    return ConsoleWrites(image, "5000", "coverage", tracefile);
}

// covered.c copied into a scratch folder, and the tracefile's name there.
class CoverageProgramTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    const std::filesystem::path image = CoveredImageIn(folder);
    const std::filesystem::path tracefile = folder.path() / "covered.info";
};

// The counts of covered.c as it runs: each line's and function's.
void ExpectCoveredCounts(const TemporaryFolder& folder, const std::filesystem::path& tracefile) {
    const std::string text = ReadFileBytes(tracefile);
    EXPECT_NE(text.find("TN:covered\nSF:" + (folder.path() / "covered.c").string() + "\n"), std::string::npos)
        << text;
    for (const char* expected : {"FN:5,square\n", "FNDA:5,square\n", "FNDA:0,never_called\n", "FNDA:1,main\n",
                                 "FNF:3\nFNH:2\n", "DA:7,5\n", "DA:12,0\n", "DA:19,5\n", "DA:20,1\n", "DA:21,0\n",
                                 "end_of_record\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
}

TEST_F(CoverageProgramTest, CountsEachLineAndFunctionAndGenhtmlReadsIt) {
    const Outcome render = RenderWithCoverage(image, tracefile);
    ASSERT_EQ(render.exitStatus, 0) << render.out;
    ExpectCoveredCounts(folder, tracefile);

    test_support::Command genhtml({"genhtml", "-o", (folder.path() / "html").string(), tracefile.string()});
    const Outcome report = test_support::Run(genhtml);
    EXPECT_EQ(report.exitStatus, 0) << report.out << report.err;
    EXPECT_EQ(report.err, "");
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "html" / "index.html"));
}

TEST_F(CoverageProgramTest, TheConsolesCoverageCommand) {
    const Outcome console = ConsoleCoverage(image, tracefile);
    ASSERT_EQ(console.exitStatus, 0) << console.out;
    EXPECT_NE(console.out.find("coverage written to " + tracefile.string() + "\n"), std::string::npos) << console.out;
    ExpectCoveredCounts(folder, tracefile);
    // Not over the debug file it is made from.
    const std::filesystem::path debugFile = std::filesystem::path(image).replace_extension(".cdb");
    const std::string before = ReadFileBytes(debugFile);
    EXPECT_NE(ConsoleCoverage(image, debugFile).out.find("error: Cannot write the coverage file"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(debugFile), before);
}

// Without its debug file there is nothing to tie the counts to: the render
// writes nothing.
TEST_F(CoverageProgramTest, RefusedWithoutTheDebugFile) {
    std::filesystem::remove(std::filesystem::path(image).replace_extension(".cdb"));
    const Outcome render = RenderWithCoverage(image, tracefile);
    EXPECT_EQ(render.exitStatus, 1);
    EXPECT_NE(render.out.find("covered.cdb"), std::string::npos) << render.out;
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "covered.info"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "covered.wav"));
}

struct ProfileRow {
    std::string name, self, calls, selfPerCall, totalPerCall;
};

// The rows of one flat profile table by name (all after the six numbers).
void ExpectRows(const std::string& table, std::initializer_list<ProfileRow> expected) {
    for (const ProfileRow& row : expected) {
        std::istringstream lines(table);
        bool found = false;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string percent, cumulative, self, calls, selfPerCall, totalPerCall, name;
            words >> percent >> cumulative >> self >> calls >> selfPerCall >> totalPerCall >> std::ws;
            std::getline(words, name);
            if (name != row.name) continue;
            found = true;
            EXPECT_EQ(self + " " + calls + " " + selfPerCall + " " + totalPerCall,
                      row.self + " " + row.calls + " " + row.selfPerCall + " " + row.totalPerCall)
                << row.name << " in\n"
                << table;
        }
        EXPECT_TRUE(found) << row.name << " in\n" << table;
    }
}

// The profile's rows, the cycles of the instructions from SDCC's listing.
// By function: calls, self and with callees per call: inner() 5 a call,
// called 20 times; outer() 6 a call of its own, 16 with inner's; spin() 1 +
// 100 turns of 7 + 2. Then by line, the times the line ran as its calls:
// spin's loop line INC, CJNE, JC (5) each turn (its MOV R7 before the loop
// the debug file gives to the function's opening line), its body a MOV of
// 2; main's call of outer() PUSH, LCALL, POP (6) with outer's 16, and its
// call of spin() an LCALL with spin's 703.
void ExpectProfiledCycles(const std::string& profile) {
    const std::size_t byLine = profile.find("\nFlat profile by line (machine cycles):\n");
    ASSERT_NE(byLine, std::string::npos) << profile;
    const std::string functions = profile.substr(0, byLine);
    ExpectRows(functions, {{"inner", "100", "20", "5.00", "5.00"},
                           {"outer", "60", "10", "6.00", "16.00"},
                           {"spin", "703", "1", "703.00", "703.00"}});
    EXPECT_EQ(functions.find(".c:"), std::string::npos) << functions;
    ExpectRows(profile.substr(byLine), {{"spin (profiled.c:16)", "1", "1", "1.00", "1.00"},
                                        {"spin (profiled.c:19)", "500", "100", "5.00", "5.00"},
                                        {"spin (profiled.c:20)", "200", "100", "2.00", "2.00"},
                                        {"spin (profiled.c:21)", "2", "1", "2.00", "2.00"},
                                        {"main (profiled.c:27)", "60", "10", "6.00", "22.00"},
                                        {"main (profiled.c:28)", "2", "1", "2.00", "705.00"}});
}

TEST(ProfileProgramTest, TheCyclesOfEachFunctionRenderedAndInTheConsole) {
    TemporaryFolder folder;
    const std::filesystem::path image = CopiedImage(folder, PROFILED_IHX);
    const std::filesystem::path profile = folder.path() / "profiled.txt";
    const Outcome render = test_support::Run(
        WindowlessCommand({VARDEK_PROGRAM, "--render", (folder.path() / "p.wav").string(), "--seconds", "0.02",
                           "--model", "at89c2051", "--profile", profile.string(), image.string()}));
    ASSERT_EQ(render.exitStatus, 0) << render.out;
    const std::string rendered = ReadFileBytes(profile);
    EXPECT_TRUE(rendered.starts_with("Flat profile (machine cycles):\n")) << rendered;
    ExpectProfiledCycles(rendered);

    const Outcome console = ConsoleWrites(image, "20000", "profile", profile);
    EXPECT_NE(console.out.find("profile written to " + profile.string() + "\n"), std::string::npos) << console.out;
    ExpectProfiledCycles(ReadFileBytes(profile));
}

}  // namespace

}  // namespace vardek
