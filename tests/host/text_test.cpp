// Numbers as vardek writes and reads them: counts grouped by threes, hex
// text at a width, bare hex digits, and C literals.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "host/text/c_literal.h"
#include "host/text/count_text.h"
#include "host/text/hex_text.h"

namespace vardek {

namespace {

// A text and what it reads as; nothing when it is refused.
struct ParseCase {
    std::string text;
    std::optional<std::uint64_t> value;
};

TEST(HexTextTest, LeadingZerosToTheWidthAndMoreDigitsWhereTheValueNeedsThem) {
    EXPECT_EQ(HexText(0x68, 4), "0x0068");
    EXPECT_EQ(HexText(0xff, 2), "0xff");
    EXPECT_EQ(HexText(0, 2), "0x00");
    EXPECT_EQ(HexText(0, 0), "0x0");
    EXPECT_EQ(HexText(0x10000, 4), "0x10000");
    EXPECT_EQ(HexText(UINT64_MAX, 2), "0xffffffffffffffff");
    EXPECT_EQ(HexText(0xbe, 2, HexCase::Upper), "0xBE");
    EXPECT_EQ(HexText(0x100000000, 5, HexCase::Upper), "0x100000000");
    EXPECT_EQ(HexDigitsOnly(0x68, 4), "0068");
    EXPECT_EQ(HexDigitsOnly(0xa, 1), "a");
    EXPECT_EQ(HexDigitsOnly(0xab, 1, HexCase::Upper), "AB");
}

TEST(CountTextTest, DigitsGroupedByThreesFromTheRight) {
    const std::pair<std::uint64_t, std::string> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {150846696, "150,846,696"}, {UINT64_MAX, "18,446,744,073,709,551,615"},
    };
    for (const auto& [count, text] : cases) EXPECT_EQ(CountText(count), text);
}

TEST(HexTextTest, BareHexDigitsOfEitherCase) {
    const ParseCase cases[] = {
        {"68", 0x68},
        {"Ff", 0xff},
        {"0", 0},
        {"ffffffffffffffff", UINT64_MAX},
        {"10000000000000000", std::nullopt},  // beyond 64 bits
        {"", std::nullopt},
        {"0x1f", std::nullopt},
        {"G2", std::nullopt},
        {"1 ", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseHexDigits(c.text), c.value) << "'" << c.text << "'";
}

TEST(CLiteralTest, DecimalHexAndOctalWithoutSign) {
    const ParseCase cases[] = {
        {"31", 31},
        {"0x1f", 31},
        {"0X1F", 31},
        {"037", 31},
        {"0", 0},
        {"00", 0},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", UINT64_MAX},  // too large: outside every range checked
        {"0x10000000000000000", UINT64_MAX},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"08", std::nullopt},
        {"0x1g", std::nullopt},
        {"1f", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"0b1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseCLiteral(c.text), c.value) << "'" << c.text << "'";
}

}  // namespace

}  // namespace vardek
