// The vardek program itself: exit statuses and messages of its command line,
// and --render giving the same file twice. None of these opens a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "host_fixture.h"

namespace {

struct Outcome {
    int status;
    std::string output;  // stdout and stderr together
};

Outcome RunVardek(const std::string& arguments) {
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=none '" VARDEK_PROGRAM "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(VardekProgramTest, HelpAndVersion) {
    const Outcome version = RunVardek("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "vardek 1.0\n");
    const Outcome help = RunVardek("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("Usage: vardek [IMAGE]\n", 0), 0u) << help.output;
}

TEST(VardekProgramTest, BadArgumentsExitWithStatus2AndOneSentence) {
    const Outcome outcome = RunVardek("--render out.wav");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.output, "vardek: --render needs --seconds S.\nTry 'vardek --help' for more information.\n");
}

TEST(VardekProgramTest, BadImageExitsWithStatus1NamingTheFile) {
    TemporaryFolder folder;
    const auto image = folder.Write("bad.ihx", ":0100000042BE\n:00000001FF\n");
    const Outcome outcome =
        RunVardek("--render " + (folder.path() / "o.wav").string() + " --seconds 1 " + image.string());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "vardek: The firmware image \"" + image.string() +
                                  "\" is malformed at line 1: bad checksum 0xBE, expected 0xBD.\n");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "o.wav"));
    EXPECT_EQ(RunVardek((folder.path() / "missing.bin").string()).status, 1);
}

TEST(VardekProgramTest, RenderGivesTheSameBytesEveryRun) {
    TemporaryFolder folder;
    std::string firmware(toneWhilePressedFirmware.begin(), toneWhilePressedFirmware.end());
    const auto image = folder.Write("tone.bin", firmware);
    const std::string common = " --seconds 2 --press 0.5:1.25 --press 1.5:1.75 " + image.string();
    ASSERT_EQ(RunVardek("--render " + (folder.path() / "a.wav").string() + common).status, 0);
    ASSERT_EQ(RunVardek("--render=" + (folder.path() / "b.wav").string() + common).status, 0);
    const std::string a = ReadFileBytes(folder.path() / "a.wav");
    EXPECT_EQ(a.size(), 44u + 100 * 882);
    EXPECT_EQ(a, ReadFileBytes(folder.path() / "b.wav"));
}

TEST(VardekProgramTest, TonesFileListsWhatWasHeard) {
    TemporaryFolder folder;
    std::string firmware(toneWhilePressedFirmware.begin(), toneWhilePressedFirmware.end());
    const auto image = folder.Write("tone.bin", firmware);
    const auto tones = folder.path() / "tones.txt";
    ASSERT_EQ(RunVardek("--render " + (folder.path() / "a.wav").string() + " --seconds 2 --press 0.5:1.25 --press " +
                        "1.5:1.75 --tones " + tones.string() + " " + image.string())
                  .status,
              0);
    // The presses end at the next slice boundary; 207 steps a period is
    // 970,200 / 207 = 4,687.0 Hz, nearest D8.
    const std::string text = ReadFileBytes(tones);
    double frequencies[2] = {};
    ASSERT_EQ(std::sscanf(text.c_str(), "0.500 0.760 %lf D8\n1.500 0.260 %lf D8\n", &frequencies[0], &frequencies[1]),
              2)
        << text;
    for (const double frequency : frequencies) EXPECT_NEAR(frequency, 4687.0, 0.15) << text;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

TEST(VardekProgramTest, AnUnwritableTonesFileStopsTheRenderBeforeAnythingIsWritten) {
    TemporaryFolder folder;
    const auto wav = folder.path() / "a.wav";
    const auto tones = folder.path() / "missing" / "tones.txt";
    const Outcome outcome = RunVardek("--render " + wav.string() + " --seconds 1 --tones " + tones.string());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output,
              "vardek: Cannot write the tones file \"" + tones.string() + "\": No such file or directory.\n");
    EXPECT_FALSE(std::filesystem::exists(wav));
}

}  // namespace
