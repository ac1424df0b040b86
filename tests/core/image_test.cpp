// Copying a firmware image into program memory.
#include "tests/core/core_fixture.h"

namespace vardek {

namespace coretest {
namespace {

// Groups the load tests and gives them image bytes and a way to mark memory; both work on the one
// shared machine that LoadCodeBytes writes to.
class ImageTest : public CoreTest {
protected:
    // A recognisable byte for every address.
    static std::uint8_t Pattern(std::size_t i) { return static_cast<std::uint8_t>(i * 7 + 3 + (i >> 8)); }

    // Pattern adds i >> 8 because i * 7 + 3 alone repeats every 256 bytes. With it, index 0 gives
    // 0x03 and index 0x0100 gives 0x04, so a copy that is off by a whole page shows.
    static Bytes PatternBytes(std::size_t n) {
        Bytes bytes(n);
        for (std::size_t i = 0; i < n; ++i) bytes[i] = Pattern(i);
        return bytes;
    }

    // Call this before the load: a byte that still holds the value afterwards was not written.
    static void FillCode(std::uint8_t value) {
        for (auto& b : machine.code) b = value;
    }
};

TEST_F(ImageTest, TenByteImageFillsTheFirstTenBytesOnly) {
    const Bytes image = {0x75, 0x90, 0xFB, 0x80, 0xFE, 0x01, 0x02, 0x03, 0x04, 0x05};

    const ImageLoadResult result = LoadCodeBytes(image);

    EXPECT_EQ(result.status, ImageLoadResult::Status::Loaded);
    EXPECT_EQ(result.bytesLoaded, 10u);
    for (std::size_t i = 0; i < image.size(); ++i) EXPECT_EQ(machine.code[i], image[i]) << i;
    // ASSERT stops at the first wrong byte, where EXPECT could print up to 65526 failures.
    for (std::size_t i = image.size(); i < 65536; ++i) {
        ASSERT_EQ(machine.code[i], 0x00) << "code[" << i << "]";
    }
}

TEST_F(ImageTest, MemoryAboveTheImageKeepsWhatItHeld) {
    FillCode(0xEE);
    // Three bytes occupy 0x0000 to 0x0002, so 0x0003 is the first address that must survive.
    LoadCodeBytes(Bytes{0x01, 0x02, 0x03});
    EXPECT_EQ(machine.code[0x0002], 0x03);
    EXPECT_EQ(machine.code[0x0003], 0xEE);
    EXPECT_EQ(machine.code[0xFFFF], 0xEE);
}

TEST_F(ImageTest, EmptyImageLoadsNothing) {
    FillCode(0xEE);
    // An empty image counts as a successful load of zero bytes, not as an error.
    const ImageLoadResult result = LoadCodeBytes({});
    EXPECT_EQ(result.status, ImageLoadResult::Status::Loaded);
    EXPECT_EQ(result.bytesLoaded, 0u);
    EXPECT_EQ(machine.code[0x0000], 0xEE);
}

TEST_F(ImageTest, ImageOfExactlySixtyFourKilobytesFillsAllOfProgramMemory) {
    const Bytes image = PatternBytes(65536);
    const ImageLoadResult result = LoadCodeBytes(image);
    EXPECT_EQ(result.status, ImageLoadResult::Status::Loaded);
    EXPECT_EQ(result.bytesLoaded, 65536u);
    EXPECT_EQ(machine.code[0xFFFF], image[0xFFFF]);
}

TEST_F(ImageTest, LongerImageLoadsItsFirstSixtyFourKilobytesAndNothingBeyond) {
    machine.mulProduct = 0xBEEF;  // the field right after program memory
    const Bytes image = PatternBytes(65536 + 300);

    const ImageLoadResult result = LoadCodeBytes(image);

    // TooLong still means that bytes were loaded: of 65836, the last 300 are dropped.
    EXPECT_EQ(result.status, ImageLoadResult::Status::TooLong);
    EXPECT_EQ(result.bytesLoaded, 65536u);
    for (std::size_t i = 0; i < 65536; ++i) ASSERT_EQ(machine.code[i], image[i]) << i;
    EXPECT_EQ(machine.mulProduct, 0xBEEF);
}

}  // namespace
}  // namespace coretest

}  // namespace vardek
