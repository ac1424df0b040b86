// vardek --render --coverage end to end on covered.c, built by SDCC: the
// lcov tracefile's hit counts, and genhtml's report made from it without a
// word on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/host/host_fixture.h"

namespace vardek {

namespace {

using test_support::Outcome;

// covered.c as SDCC left it: the image, its debug file and the source in
// one folder.
std::filesystem::path CoveredImageIn(const TemporaryFolder& folder) {
    const std::filesystem::path image(COVERED_IHX);
    for (const std::filesystem::path& file :
         {image, std::filesystem::path(image).replace_extension(".cdb"), std::filesystem::path(COVERED_SOURCE)})
        std::filesystem::copy_file(file, folder.path() / file.filename());
    return folder.path() / image.filename();
}

Outcome RenderWithCoverage(const std::filesystem::path& image, const std::filesystem::path& tracefile) {
    const std::filesystem::path wav = tracefile.parent_path() / "covered.wav";
    return test_support::Run(WindowlessCommand({VARDEK_PROGRAM, "--render", wav.string(), "--seconds", "0.1",
                                                "--model", "at89c2051", "--coverage", tracefile.string(),
                                                image.string()}));
}

Outcome ConsoleCoverage(const std::filesystem::path& image, const std::filesystem::path& tracefile) {
    test_support::Command command = WindowlessCommand({VARDEK_PROGRAM, "--console", "--model", "at89c2051",
                                                       image.string()});
    command.input = "run 5000\ncoverage " + tracefile.string() + "\n";
    return test_support::Run(std::move(command));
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

}  // namespace

}  // namespace vardek
