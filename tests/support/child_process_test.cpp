// The tests' way of running programs: what a program is started with, what
// is collected of it, and how it is stopped.
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace test_support {

namespace {

namespace fs = std::filesystem;

Command Shell(const std::string& script) { return Command({"sh", "-c", script}); }

TEST(ChildProcessTest, ArgumentsEnvironmentInputAndFolderGoInOutputAndStatusComeOut) {
    setenv("CHILD_PROCESS_TEST_GONE", "still here", 1);
    Command command = Shell("cat; echo \"$GIVEN\" \"${CHILD_PROCESS_TEST_GONE-gone}\"; pwd; echo oops >&2; exit 3");
    command.input = "typed\n";
    command.setEnvironment = {"GIVEN=given"};
    command.unsetEnvironment = {"CHILD_PROCESS_TEST_GONE"};
    command.folder = fs::temp_directory_path();
    const Outcome outcome = test_support::Run(command);
    EXPECT_EQ(outcome.exitStatus, 3);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.out, "typed\ngiven gone\n" + fs::temp_directory_path().string() + "\n");
    EXPECT_EQ(outcome.err, "oops\n");

    command.joinOutput = true;
    command.input.reset();
    const Outcome joined = test_support::Run(command);
    EXPECT_EQ(joined.out, "given gone\n" + fs::temp_directory_path().string() + "\noops\n");
    EXPECT_EQ(joined.err, "");
    unsetenv("CHILD_PROCESS_TEST_GONE");
}

// Output goes to no pipe that could fill while the test waits.
TEST(ChildProcessTest, MuchOutputIsCollectedWhole) {
    EXPECT_EQ(test_support::Run(Shell("head -c 1000000 /dev/zero")).out.size(), 1000000u);
}

// The signals start at their default action whatever this process does
// with them; the program is stopped at its time limit.
TEST(ChildProcessTest, SignalsEndItAndTheTimeLimitStopsIt) {
    std::signal(SIGINT, SIG_IGN);
    Child sleeper(Command({"sleep", "30"}));
    std::signal(SIGINT, SIG_DFL);
    ASSERT_TRUE(sleeper.started()) << sleeper.startError();
    EXPECT_FALSE(sleeper.Ended());
    ASSERT_TRUE(sleeper.Signal(SIGINT));
    EXPECT_EQ(sleeper.Wait().signal, SIGINT);
    EXPECT_FALSE(sleeper.Signal(SIGINT));

    Command limited({"sleep", "30"});
    limited.timeLimit = 100ms;
    const Outcome stopped = test_support::Run(limited);
    EXPECT_TRUE(stopped.timedOut);
    EXPECT_EQ(stopped.signal, SIGTERM);
}

TEST(ChildProcessTest, FileSizeLimitIgnoredSignalsAndUmask) {
    const fs::path big = fs::temp_directory_path() / ("child_process_test_" + std::to_string(getpid()));
    Command writer = Shell("umask; exec head -c 100000 /dev/zero >'" + big.string() + "'");
    writer.fileSizeLimit = 4096;
    writer.umask = 027;
    const Outcome killed = test_support::Run(writer);
    EXPECT_EQ(killed.signal, SIGXFSZ);
    EXPECT_EQ(killed.out, "0027\n");

    writer.ignoredSignals = {SIGXFSZ};
    const Outcome refused = test_support::Run(writer);
    EXPECT_EQ(refused.signal, 0);
    EXPECT_NE(refused.exitStatus, 0);
    EXPECT_NE(refused.err.find("File too large"), std::string::npos) << refused.err;
    EXPECT_EQ(fs::file_size(big), 4096u);
    fs::remove(big);
}

TEST(ChildProcessTest, AProgramThatCannotStartSaysWhy) {
    Child missing(Command({"/no/such/program"}));
    EXPECT_FALSE(missing.started());
    EXPECT_EQ(missing.startError(), "cannot start /no/such/program: No such file or directory");
    const Outcome outcome = test_support::Run(Command({"no-such-program-on-the-path"}));
    EXPECT_EQ(outcome.exitStatus, -1);
    EXPECT_NE(outcome.err.find("cannot start no-such-program-on-the-path"), std::string::npos) << outcome.err;
}

}  // namespace

}  // namespace test_support
