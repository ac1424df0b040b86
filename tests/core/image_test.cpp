// Loading the raw firmware image into program memory.
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core_fixture.h"

namespace coretest {
namespace {

namespace fs = std::filesystem;

class ImageTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        dir_ = fs::temp_directory_path() / ("core_image_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path WriteFile(const fs::path& path, const Bytes& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // A recognisable byte for every address.
    static std::uint8_t Pattern(std::size_t i) { return static_cast<std::uint8_t>(i * 7 + 3 + (i >> 8)); }

    static Bytes PatternBytes(std::size_t n) {
        Bytes bytes(n);
        for (std::size_t i = 0; i < n; ++i) bytes[i] = Pattern(i);
        return bytes;
    }

    static void FillCode(std::uint8_t value) {
        for (auto& b : machine.code) b = value;
    }

    fs::path dir_;
};

TEST_F(ImageTest, TenByteImageFillsTheFirstTenBytesOnly) {
    const Bytes image = {0x75, 0x90, 0xFB, 0x80, 0xFE, 0x01, 0x02, 0x03, 0x04, 0x05};
    const fs::path file = WriteFile(dir_ / "ten.bin", image);

    const ImageLoadResult result = LoadCodeImage(file);

    EXPECT_EQ(result.status, ImageLoadResult::Status::Loaded);
    EXPECT_EQ(result.bytesLoaded, 10u);
    EXPECT_EQ(result.path, file);
    for (std::size_t i = 0; i < image.size(); ++i) EXPECT_EQ(machine.code[i], image[i]) << i;
    for (std::size_t i = image.size(); i < 65536; ++i) {
        ASSERT_EQ(machine.code[i], 0x00) << "code[" << i << "]";
    }
}

TEST_F(ImageTest, MemoryAboveTheImageKeepsWhatItHeld) {
    FillCode(0xEE);
    LoadCodeImage(WriteFile(dir_ / "three.bin", {0x01, 0x02, 0x03}));
    EXPECT_EQ(machine.code[0x0002], 0x03);
    EXPECT_EQ(machine.code[0x0003], 0xEE);
    EXPECT_EQ(machine.code[0xFFFF], 0xEE);
}

TEST_F(ImageTest, EmptyImageLoadsNothing) {
    FillCode(0xEE);
    const ImageLoadResult result = LoadCodeImage(WriteFile(dir_ / "empty.bin", {}));
    EXPECT_EQ(result.status, ImageLoadResult::Status::Loaded);
    EXPECT_EQ(result.bytesLoaded, 0u);
    EXPECT_EQ(machine.code[0x0000], 0xEE);
}

TEST_F(ImageTest, MissingOrUnreadableFileLeavesProgramMemoryUntouched) {
    struct Case {
        const char* name;
        fs::path path;
        ImageLoadResult::Status status;
    };
    fs::create_directories(dir_ / "a_directory.TSK");
    const Case cases[] = {
        {"missing file", dir_ / "no_such_file.TSK", ImageLoadResult::Status::Missing},
        {"missing folder", dir_ / "no" / "such" / "I892051.TSK", ImageLoadResult::Status::Missing},
        {"a directory", dir_ / "a_directory.TSK", ImageLoadResult::Status::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < 65536; ++i) machine.code[i] = Pattern(i);
        const ImageLoadResult result = LoadCodeImage(c.path);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.bytesLoaded, 0u);
        EXPECT_EQ(result.path, c.path);
        for (std::size_t i = 0; i < 65536; ++i) ASSERT_EQ(machine.code[i], Pattern(i)) << i;
    }
}

TEST_F(ImageTest, ImageOfExactlySixtyFourKilobytesFillsAllOfProgramMemory) {
    const Bytes image = PatternBytes(65536);
    const ImageLoadResult result = LoadCodeImage(WriteFile(dir_ / "full.bin", image));
    EXPECT_EQ(result.status, ImageLoadResult::Status::Loaded);
    EXPECT_EQ(result.bytesLoaded, 65536u);
    EXPECT_EQ(machine.code[0xFFFF], image[0xFFFF]);
}

TEST_F(ImageTest, LongerImageLoadsItsFirstSixtyFourKilobytesAndNothingBeyond) {
    machine.mulProduct = 0xBEEF;  // the field right after program memory
    const Bytes image = PatternBytes(65536 + 300);

    const ImageLoadResult result = LoadCodeImage(WriteFile(dir_ / "long.bin", image));

    EXPECT_EQ(result.status, ImageLoadResult::Status::TooLong);
    EXPECT_EQ(result.bytesLoaded, 65536u);
    for (std::size_t i = 0; i < 65536; ++i) ASSERT_EQ(machine.code[i], image[i]) << i;
    EXPECT_EQ(machine.mulProduct, 0xBEEF);
}

TEST_F(ImageTest, BytesInMemoryLoadLikeAFile) {
    FillCode(0xEE);
    const Bytes bytes = {0x12, 0x34, 0x56};
    ImageLoadResult result = LoadCodeBytes(bytes);
    EXPECT_EQ(result.status, ImageLoadResult::Status::Loaded);
    EXPECT_EQ(result.bytesLoaded, 3u);
    EXPECT_EQ(machine.code[0x0002], 0x56);
    EXPECT_EQ(machine.code[0x0003], 0xEE);

    machine.mulProduct = 0xBEEF;
    const Bytes tooMany = PatternBytes(65537);
    result = LoadCodeBytes(tooMany);
    EXPECT_EQ(result.status, ImageLoadResult::Status::TooLong);
    EXPECT_EQ(result.bytesLoaded, 65536u);
    EXPECT_EQ(machine.code[0xFFFF], tooMany[0xFFFF]);
    EXPECT_EQ(machine.mulProduct, 0xBEEF);
}

// The drive root of the original path maps to the user's home directory.
class FixedImageTest : public ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        if (const char* home = std::getenv("HOME")) savedHome_ = home;
        ::setenv("HOME", dir_.c_str(), 1);
    }
    void TearDown() override {
        if (savedHome_) {
            ::setenv("HOME", savedHome_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
        ImageTest::TearDown();
    }
    std::optional<std::string> savedHome_;
};

TEST_F(FixedImageTest, LivesUnderHomeAndIsWhatTheFixedLoadReads) {
    const fs::path expected = dir_ / "i8051" / "C51" / "HEX" / "I892051.TSK";
    EXPECT_EQ(FixedImagePath(), expected);

    EXPECT_EQ(LoadCodeImage().status, ImageLoadResult::Status::Missing);

    WriteFile(expected, {0xA5, 0x5A});
    const ImageLoadResult result = LoadCodeImage();
    EXPECT_EQ(result.status, ImageLoadResult::Status::Loaded);
    EXPECT_EQ(result.bytesLoaded, 2u);
    EXPECT_EQ(result.path, expected);
    EXPECT_EQ(machine.code[0x0000], 0xA5);
    EXPECT_EQ(machine.code[0x0001], 0x5A);
}

}  // namespace
}  // namespace coretest
