// Output files replaced whole or not at all: the target changes only on a
// successful commit, links stay links, special files are never written, and
// a failure or a signal removes only the new file.
#include <gtest/gtest.h>

#include <csignal>
#include <set>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "tests/host/host_fixture.h"
#include "tests/host/output_failure.h"
#include "host/files/replacing_file.h"

namespace vardek {

namespace {

namespace fs = std::filesystem;

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void WriteWhole(const fs::path& target, const std::string& content) {
    ReplacingFile file(target, "WAV file");
    file.Write(Bytes(content));
    file.Commit();
}

std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// New files are named ".NAME.XXXXXX"; none may be left behind.
std::vector<fs::path> NewFilesIn(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".")) found.push_back(entry.path());
    }
    return found;
}

std::string Message(const fs::path& target, const std::string& reason) {
    return "Cannot write the WAV file \"" + target.string() + "\": " + reason + ".";
}

TEST(ReplacingFileTest, NewFilesGetTheUsualPermissionsAndReplacedOnesKeepTheirs) {
    TemporaryFolder folder;
    const fs::path target = folder.path() / "out.wav";
    const mode_t previousMask = ::umask(027);
    WriteWhole(target, "first");
    EXPECT_EQ(ReadFileBytes(target), "first");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));

    ::umask(022);
    for (const fs::perms kept : {fs::perms(0600), fs::perms(0751)}) {
        fs::permissions(target, kept);
        WriteWhole(target, "second");
        EXPECT_EQ(ReadFileBytes(target), "second");
        EXPECT_EQ(fs::status(target).permissions(), kept);
    }
    ::umask(previousMask);
    EXPECT_EQ(NamesIn(folder.path()), std::set<std::string>{"out.wav"});
}

// A file its owner made read-only stays as it is, as it would if it were
// rewritten in place. Root may write any file, so the child that tries is
// an ordinary user, in a folder that user may write.
TEST(ReplacingFileTest, AReadOnlyTargetIsRefusedUntouched) {
    TemporaryFolder folder;
    const fs::path target = folder.Write("out.wav", "previous");
    fs::permissions(target, fs::perms(0444));
    fs::permissions(folder.path(), fs::perms::all);
    const auto replaceIt = [&] {
        constexpr uid_t nobody = 65534;
        if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) std::exit(2);
        ExitWithOutputError([&] { ReplacingFile file(target, "WAV file"); });
    };
    EXPECT_EXIT(replaceIt(), ::testing::ExitedWithCode(0),
                "^Cannot write the WAV file \".*out\\.wav\": Permission denied\\.$");
    EXPECT_EQ(ReadFileBytes(target), "previous");
    EXPECT_EQ(NamesIn(folder.path()), std::set<std::string>{"out.wav"});
}

TEST(ReplacingFileTest, UntilCommitTheBytesGoToANewFileBesideTheTarget) {
    TemporaryFolder folder;
    const fs::path target = folder.Write("out.wav", "previous");
    {
        ReplacingFile file(target, "WAV file");
        file.Write(Bytes("unfinished"));
        file.Complete();  // on the disk, not yet in place
        const std::set<std::string> names = NamesIn(folder.path());
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names.begin()->rfind(".out.wav.", 0), 0u) << *names.begin();
        EXPECT_EQ(ReadFileBytes(folder.path() / *names.begin()), "unfinished");
        EXPECT_EQ(ReadFileBytes(target), "previous");
    }
    EXPECT_EQ(ReadFileBytes(target), "previous");
    EXPECT_EQ(NamesIn(folder.path()), std::set<std::string>{"out.wav"});

    ReplacingFile file(target, "WAV file");
    file.Write(Bytes("complete"));
    file.Complete();
    file.Commit();
    EXPECT_EQ(ReadFileBytes(target), "complete");
    EXPECT_EQ(NamesIn(folder.path()), std::set<std::string>{"out.wav"});
}

// Each case: two names in one folder, and whether they lead to one file.
struct SameFileCase {
    const char* name;
    const char* first;
    const char* second;
    bool same;
};

class SameFileTest : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(SameFileTest, FollowsLinksAndTellsFilesApartByDeviceAndInode) {
    const SameFileCase& c = GetParam();
    TemporaryFolder folder;
    fs::create_directory(folder.path() / "sub");
    folder.Write("a.wav", "same bytes");
    folder.Write("b.wav", "same bytes");
    folder.Write("sub/a.wav", "same bytes");
    fs::create_hard_link(folder.path() / "a.wav", folder.path() / "hard.wav");
    fs::create_symlink("a.wav", folder.path() / "link.txt");
    fs::create_symlink("sub/../new.wav", folder.path() / "pending.txt");  // nothing there yet
    EXPECT_EQ(SameFile(folder.path() / c.first, folder.path() / c.second), c.same);
    EXPECT_EQ(SameFile(folder.path() / c.second, folder.path() / c.first), c.same);
}

INSTANTIATE_TEST_SUITE_P(Names, SameFileTest,
                         ::testing::Values(SameFileCase{"OneName", "a.wav", "a.wav", true},
                                           SameFileCase{"AnotherSpelling", "a.wav", "sub/../a.wav", true},
                                           SameFileCase{"HardLink", "a.wav", "hard.wav", true},
                                           SameFileCase{"Symlink", "link.txt", "a.wav", true},
                                           SameFileCase{"SymlinkToANewName", "pending.txt", "new.wav", true},
                                           SameFileCase{"TwoFilesAlike", "a.wav", "b.wav", false},
                                           SameFileCase{"OneNameInTwoFolders", "a.wav", "sub/a.wav", false},
                                           SameFileCase{"TwoNewNames", "new.wav", "other.wav", false},
                                           SameFileCase{"ANewNameAndAFile", "pending.txt", "a.wav", false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Each case: where the link is, what it says, and the file it reaches.
struct LinkCase {
    const char* name;
    const char* link;
    const char* linkTarget;
    const char* reached;
};

class SymlinkTargetTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(SymlinkTargetTest, ReplacesTheFileItPointsToAndKeepsTheLink) {
    const LinkCase& c = GetParam();
    TemporaryFolder folder;
    fs::create_directories(folder.path() / "sub");
    folder.Write("real.wav", "previous");
    fs::create_symlink("real.wav", folder.path() / "chain.wav");
    const std::string linkTarget = std::string(c.linkTarget).starts_with("/")
                                       ? (folder.path() / (c.linkTarget + 1)).string()  // absolute in this folder
                                       : c.linkTarget;
    fs::create_symlink(linkTarget, folder.path() / c.link);

    WriteWhole(folder.path() / c.link, "new");
    EXPECT_TRUE(fs::is_symlink(folder.path() / c.link));
    EXPECT_EQ(fs::read_symlink(folder.path() / c.link), linkTarget);
    EXPECT_EQ(ReadFileBytes(folder.path() / c.reached), "new");
    EXPECT_TRUE(NewFilesIn(folder.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Links, SymlinkTargetTest,
                         ::testing::Values(LinkCase{"Relative", "link.wav", "real.wav", "real.wav"},
                                           LinkCase{"FromAnotherFolder", "sub/link.wav", "../real.wav", "real.wav"},
                                           LinkCase{"Absolute", "link.wav", "/real.wav", "real.wav"},
                                           LinkCase{"ThroughAnotherLink", "link.wav", "chain.wav", "real.wav"},
                                           LinkCase{"ToAFileNotYetMade", "link.wav", "made.wav", "made.wav"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ReplacingFileTest, TargetsThatAreNotRegularFilesAreRefusedUntouched) {
    TemporaryFolder folder;
    const fs::path fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const fs::path directory = folder.path() / "folder.wav";
    fs::create_directory(directory);
    const fs::path linkToFifo = folder.path() / "link.wav";
    fs::create_symlink("fifo", linkToFifo);
    std::vector<fs::path> targets = {fifo, directory, linkToFifo};
    // A node of the kernel's always-full device: writing it fails, and
    // deleting it would harm nothing outside this folder.
    const fs::path device = folder.path() / "full";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) targets.push_back(device);

    const std::set<std::string> before = NamesIn(folder.path());
    for (const fs::path& target : targets) {
        try {
            ReplacingFile file(target, "WAV file");
            FAIL() << target << " accepted";
        } catch (const OutputFileError& error) {
            EXPECT_EQ(std::string(error.what()), Message(target, "it is not a regular file"));
        }
    }
    EXPECT_EQ(NamesIn(folder.path()), before);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(directory) && fs::is_empty(directory));
    EXPECT_TRUE(fs::is_symlink(linkToFifo));
    if (targets.size() == 4) {
        EXPECT_TRUE(fs::is_character_file(device));
    }
}

// The child may write only 4 KiB to any file, so the write fails with EFBIG
// as it would on a full disk, and the first error is the one reported.
TEST(ReplacingFileTest, AFailedWriteReportsItsCauseAndLeavesTheTargetAndTheLink) {
    TemporaryFolder folder;
    const fs::path real = folder.Write("real.wav", "previous");
    const fs::path link = folder.path() / "link.wav";
    fs::create_symlink("real.wav", link);
    const auto writeTooMuch = [&] {
        LimitFileSize(4096);
        ExitWithOutputError([&] { WriteWhole(link, std::string(65536, 'x')); });
    };
    EXPECT_EXIT(writeTooMuch(), ::testing::ExitedWithCode(0),
                "^Cannot write the WAV file \".*link\\.wav\": File too large\\.$");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(real), "previous");
    EXPECT_EQ(NamesIn(folder.path()), (std::set<std::string>{"link.wav", "real.wav"}));
}

TEST(ReplacingFileTest, ASignalWhileWritingRemovesTheNewFileAndEndsTheProcessByIt) {
    TemporaryFolder folder;
    const fs::path target = folder.Write("out.wav", "previous");
    for (const int signal : {SIGINT, SIGTERM}) {
        const auto interrupted = [&] {
            ReplacingFile file(target, "WAV file");
            file.Write(Bytes("unfinished"));
            std::raise(signal);
            std::exit(0);
        };
        EXPECT_EXIT(interrupted(), ::testing::KilledBySignal(signal), "");
        EXPECT_EQ(ReadFileBytes(target), "previous");
        EXPECT_EQ(NamesIn(folder.path()), std::set<std::string>{"out.wav"});
    }
}

}  // namespace

}  // namespace vardek
