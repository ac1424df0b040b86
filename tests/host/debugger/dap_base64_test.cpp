// Base64 both ways: every padding, and the texts that are not base64.
#include <gtest/gtest.h>

#include "host/dap/base64.h"

namespace vardek {

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(DapBase64Test, RoundTripsEveryPadding) {
    const struct {
        Bytes bytes;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{0x00}, "AA=="},
        {{0xFF, 0xFE}, "//4="},
        {{0x4D, 0x61, 0x6E}, "TWFu"},
        {{0x4D, 0x61, 0x6E, 0x01}, "TWFuAQ=="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dap::Base64(c.bytes), c.text);
        EXPECT_EQ(dap::FromBase64(c.text), c.bytes) << c.text;
    }
}

TEST(DapBase64Test, RefusesWhatIsNotPaddedBase64) {
    for (const char* text : {"A", "AAA", "AA=A", "AA==AAAA", "AB==", "AAB=", "AA*=", "====", "TWFu\n"})
        EXPECT_EQ(dap::FromBase64(text), std::nullopt) << text;
}

}  // namespace

}  // namespace vardek
