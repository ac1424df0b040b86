// Firmware image files: Intel HEX and raw images, their errors, and the
// choice of image at start-up.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "host/image/builtin_firmware.h"
#include "tests/host/host_fixture.h"
#include "host/image/image_file.h"

namespace vardek {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Text literals go straight to DecodeIntelHex, files written to a fresh scratch folder go through
// ReadImageFile, and StartupImage runs with HOME redirected into such a folder. Refusals arrive as
// ImageFileError, and the tests compare its wording as well as its type, so rewording an error
// breaks them. MessageFor turns that exception into a string, which lets a table of paths and a
// child process share one check. Tests that need special files or permissions build them first and
// undo what would block the folder's removal.
TEST(IntelHexTest, DecodesDataRecordsWithGapsAndBaseAddresses) {
    const std::string text =
        ":0300000002000BF0\r\n"  // LJMP 000B at 0
        "\n"
        ":02000B0080FE75\n"      // SJMP $ at 000B, after a gap
        ":020000040000FA\n"      // linear base 0
        ":0400000300000000F9\n"  // start address: ignored
        ":00000001FF\n"
        "anything after the end record is ignored\n";
    // The highest byte written is at 0x000C, so the image is 13 bytes long. Bytes 3 to 10, which
    // no record covers, must come out as zero.
    Bytes expected(13, 0x00);
    expected[0] = 0x02, expected[2] = 0x0B, expected[11] = 0x80, expected[12] = 0xFE;
    EXPECT_EQ(DecodeIntelHex(text, "fw.ihx"), expected);
}

TEST(IntelHexTest, SegmentBaseAddressMovesTheData) {
    // A segment base counts in units of 16 bytes: 0x0010 becomes 0x100, the single byte lands
    // there, and the image is 0x101 bytes long.
    EXPECT_EQ(DecodeIntelHex(":020000020010EC\n:0100000042BD\n:00000001FF\n", "fw.hex").size(), 0x101u);
}

struct BadHexCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* text;
    const char* message;  // part of the error's sentence
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadHexCase. PrintToString escapes the line breaks in the records.
void PrintTo(const BadHexCase& c, std::ostream* os) { *os << c.name << ": " << ::testing::PrintToString(c.text); }

class BadIntelHexTest : public ::testing::TestWithParam<BadHexCase> {};

TEST_P(BadIntelHexTest, IsRefusedNamingTheFileAndLine) {
    const BadHexCase& c = GetParam();
    try {
        DecodeIntelHex(c.text, "/fw/doorbell.ihx");
        FAIL() << "accepted";
    } catch (const ImageFileError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("\"/fw/doorbell.ihx\""), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

// Apart from BadChecksum, the complete records carry correct checksums, so that the intended check
// is the one that refuses them. In BadChecksum, 03 + 02 + 0B is 0x10, whose two's complement is
// 0xF0. BeyondSixtyFourKiB puts its first byte at 0xFFFF, the last valid address, and only its
// second at 0x10000. In BeyondFourGiB the second byte's address would wrap to 0 in 32-bit
// arithmetic and look valid.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadIntelHexTest,
    ::testing::Values(
        BadHexCase{"BadChecksum", ":0300000002000BF1\n:00000001FF\n", "line 1: bad checksum 0xF1, expected 0xF0"},
        BadHexCase{"NoColon", ":0100000042BD\n0100000042BD\n", "line 2: a record must start with ':'"},
        BadHexCase{"NotHex", ":01000000G2BD\n", "line 1: 'G2' is not a hexadecimal byte"},
        BadHexCase{"OddDigits", ":0100000042B\n", "line 1: the record has an odd number"},
        BadHexCase{"TooShort", ":00000001\n", "line 1: the record is too short"},
        BadHexCase{"CountMismatch", ":0200000042BC\n", "byte count says 2 data bytes but it holds 1"},
        BadHexCase{"UnknownType", ":00000006FA\n", "line 1: unknown record type 0x06"},
        BadHexCase{"NoEndRecord", ":0100000042BD\n", "ends without an end-of-file record"},
        BadHexCase{"BeyondSixtyFourKiB", ":02FFFF00AABB9B\n:00000001FF\n", "too large: line 1 puts data at 0x10000"},
        BadHexCase{"BeyondByLinearBase", ":020000040001F9\n:0100000042BD\n:00000001FF\n", "too large: line 2"},
        // The last linear base and address: start + count passes 4 GiB.
        BadHexCase{"BeyondFourGiB", ":02000004FFFFFC\n:02FFFF00AABB9B\n:00000001FF\n",
                   "is too large: line 2 puts data at 0x100000000, beyond the 64 KiB of program memory."}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ImageFileTest, ChoosesIntelHexOrRawByTheName) {
    TemporaryFolder folder;
    const std::string hex = ":0100000042BD\n:00000001FF\n";
    EXPECT_EQ(ReadImageFile(folder.Write("a.ihx", hex)), Bytes{0x42});
    // The extension is matched without regard to case.
    EXPECT_EQ(ReadImageFile(folder.Write("A.HEX", hex)), Bytes{0x42});
    // The same text under another extension comes back byte for byte, undecoded.
    EXPECT_EQ(ReadImageFile(folder.Write("I892051.TSK", hex)), Bytes(hex.begin(), hex.end()));
    EXPECT_EQ(ReadImageFile(folder.Write("empty.bin", "")), Bytes{});
}

TEST(ImageFileTest, RawImageFillsAtMostProgramMemory) {
    TemporaryFolder folder;
    EXPECT_EQ(ReadImageFile(folder.Write("full.bin", std::string(65536, '\x01'))).size(), 65536u);
    // The inner handler checks the wording and rethrows, because EXPECT_THROW can only see an
    // exception that leaves the block.
    EXPECT_THROW(
        {
            try {
                ReadImageFile(folder.Write("big.bin", std::string(65537, '\x01')));
            } catch (const ImageFileError& error) {
                EXPECT_NE(std::string(error.what()).find("is too large for the 64 KiB of program memory (65537 bytes)"),
                          std::string::npos)
                    << error.what();
                throw;
            }
        },
        ImageFileError);
}

// What ReadImageFile says about `path`, or "accepted".
std::string MessageFor(const fs::path& path) {
    try {
        ReadImageFile(path);
    } catch (const ImageFileError& error) {
        return error.what();
    }
    // No expected error reads like this, so a file accepted by mistake fails the caller's
    // comparison.
    return "accepted";
}

// Each path names its own fault; "does not exist" is said only of a missing
// file, and nothing that is not a regular file is read (a device or a FIFO
// without a writer would never end).
TEST(ImageFileTest, ErrorsNameTheFileAndTheRealReason) {
    TemporaryFolder folder;
    const fs::path& dir = folder.path();
    // The link's relative target is resolved in its own folder, so it points to itself and opening
    // it gives ELOOP.
    fs::create_symlink("loop.ihx", dir / "loop.ihx");
    fs::create_symlink("/dev/zero", dir / "zero.hex");
    folder.Write("plain.bin", "x");
    ASSERT_EQ(::mkfifo((dir / "pipe.ihx").c_str(), 0600), 0);
    struct Case {
        fs::path path;
        std::string problem;
    };
    // The system's part of a message comes from strerror, so the expectation follows the C
    // library's wording. In the ENOTDIR case a regular file stands where a folder is needed.
    const Case cases[] = {
        {dir / "gone.ihx", "does not exist"},
        {dir / "no" / "such" / "I892051.TSK", "does not exist"},
        {dir, "is a directory, not a file"},
        {dir / "loop.ihx", std::string("cannot be opened: ") + std::strerror(ELOOP)},
        {dir / "plain.bin" / "inner.bin", std::string("cannot be opened: ") + std::strerror(ENOTDIR)},
        {"/dev/zero", "is not a regular file"},
        {dir / "zero.hex", "is not a regular file"},
        {dir / "pipe.ihx", "is not a regular file"},
    };
    for (const Case& c : cases) {
        // The whole sentence is compared, and a symbolic link must be named by the path given, not
        // by its target.
        EXPECT_EQ(MessageFor(c.path), "The firmware image \"" + c.path.string() + "\" " + c.problem + ".");
    }
}

// Root enters every folder, so the child process first drops to "nobody".
TEST(ImageFileDeathTest, FolderThatCannotBeEnteredIsReportedAsSuch) {
    TemporaryFolder folder;
    const fs::path locked = folder.path() / "locked";
    fs::create_directory(locked);
    folder.Write("locked/fw.bin", "x");
    fs::permissions(locked, fs::perms::none);
    const fs::path image = locked / "fw.bin";
    // The group is dropped before the user, since setgid would be refused once root is given up.
    // Exit code 3 marks a failed drop and fails the test. stderr is unbuffered, so the message
    // gets out although _Exit flushes nothing.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
            std::fputs(MessageFor(image).c_str(), stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "\"" + image.string() + "\" cannot be opened: " + std::strerror(EACCES) + "\\.$");
    // Without this an ordinary user could not empty the folder, and TemporaryFolder ignores
    // removal errors, so it would be left behind silently.
    fs::permissions(locked, fs::perms::owner_all);
}

// HOME points at a scratch folder so the fixed image's place is the test's.
class StartupImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("HOME");
        // Copied before setenv, which may invalidate the pointer from getenv.
        savedHome = home ? home : "";
        setenv("HOME", folder.path().c_str(), 1);
    }
    void TearDown() override { setenv("HOME", savedHome.c_str(), 1); }
    std::filesystem::path FixedImage() const { return folder.path() / "i8051" / "C51" / "HEX" / "I892051.TSK"; }

    TemporaryFolder folder;
    std::string savedHome;
};

TEST_F(StartupImageTest, WithoutTheFixedImageFallsBackAndSaysWhatItLookedFor) {
    const FirmwareImage image = StartupImage(std::nullopt);
    const auto builtIn = BuiltInFirmwareImage();
    EXPECT_EQ(image.bytes, Bytes(builtIn.begin(), builtIn.end()));
    const std::string lookedFor = "No firmware at " + FixedImage().string() + ": ";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(image.statusText.rfind(lookedFor, 0), 0u) << image.statusText;
}

TEST_F(StartupImageTest, FixedImageLivesUnderHome) { EXPECT_EQ(FixedImagePath(), FixedImage()); }

TEST_F(StartupImageTest, FixedImageAndRequestedImageWin) {
    std::filesystem::create_directories(FixedImage().parent_path());
    // The explicit length keeps the final zero byte, at which a plain C string would end. The
    // temporary stream closes with this statement, so the file is complete before it is read.
    std::ofstream(FixedImage(), std::ios::binary) << std::string("\x75\x90\x00", 3);
    EXPECT_EQ(StartupImage(std::nullopt).bytes, (Bytes{0x75, 0x90, 0x00}));
    EXPECT_EQ(StartupImage(std::nullopt).statusText, "Loaded I892051.TSK: 3 bytes");
    EXPECT_EQ(StartupImage(std::nullopt).source, FixedImage());
    // The fixed image still exists here, so this shows that a requested path takes precedence over
    // it.
    EXPECT_EQ(StartupImage(folder.Write("x.bin", "\x01")).bytes, Bytes{0x01});
}

}  // namespace

}  // namespace vardek
