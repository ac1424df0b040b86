// SDCC's memory summary and map read back: the part's demo doorbell gives
// the totals SDCC's own summary states, and a summary not as SDCC writes
// it is refused naming its line.
#include <gtest/gtest.h>

#include "host/debugger/memory_map.h"

namespace vardek {

namespace {

#ifdef DEMO_PART_HEX
TEST(MemoryMapTest, TheDemoDoorbellsSummaryAndMap) {
    const std::optional<MemoryMap> map = ReadMemoryMap(DEMO_PART_HEX);
    ASSERT_TRUE(map);
    // "Stack starts at: 0x21 (sp set to 0x20) with 95 bytes available."
    EXPECT_EQ(map->stackStart, 0x21u);
    EXPECT_EQ(map->stackBytes, 95u);
    EXPECT_EQ(map->BytesOf(RamUse::Stack), 95u);
    // "The largest spare internal RAM space starts at 0xf with 17 bytes available."
    EXPECT_EQ(map->largestSpareStart, 0x0Fu);
    EXPECT_EQ(map->largestSpareBytes, 17u);
    const auto spare = std::find_if(map->regions.begin(), map->regions.end(),
                                    [](const RamRegion& r) { return r.use == RamUse::Free && r.first == 0x0F; });
    ASSERT_NE(spare, map->regions.end());
    EXPECT_EQ(spare->last - spare->first + 1, 17u);
    EXPECT_EQ(map->BytesOf(RamUse::RegisterBank), 8u);
    EXPECT_EQ(map->ram[0x20], RamUse::Bits);
    // "ROM/EPROM/FLASH  0x0000   0x0317     792     2048"
    EXPECT_EQ(map->codeBytes, 792u);
    EXPECT_EQ(map->codeRoom, 2048u);
    ASSERT_FALSE(map->functions.empty());
    unsigned inFunctions = 0;
    for (const CodeFunction& function : map->functions) inFunctions += function.bytes;
    EXPECT_EQ(inFunctions, 390u);  // the CSEG area, split among its globals
    EXPECT_TRUE(std::is_sorted(map->functions.begin(), map->functions.end(),
                               [](const CodeFunction& a, const CodeFunction& b) { return a.bytes > b.bytes; }));
    EXPECT_TRUE(std::any_of(map->functions.begin(), map->functions.end(),
                            [](const CodeFunction& f) { return f.name == "main" && f.address == 0x01D4; }));
}
#endif

TEST(MemoryMapTest, NoSummaryBesideTheImageIsNone) { EXPECT_FALSE(ReadMemoryMap("/no/such/folder/tune.ihx")); }

std::string Summary(char cell, int rows) {
    std::string text = "Internal RAM layout:\n      0 1 2 3 4 5 6 7 8 9 A B C D E F\n";
    for (int row = 0; row < rows; ++row) {
        text += "0x" + std::string(1, "0123456789abcdef"[row]) + "0:";
        for (int k = 0; k < 16; ++k) text += std::string("|") + (row == 0 && k == 3 ? cell : ' ');
        text += "|\n";
    }
    return text + "Stack starts at: 0x21 (sp set to 0x20) with 95 bytes available.\n";
}

TEST(MemoryMapTest, ASummaryNotAsSdccWritesItIsRefusedNamingTheLine) {
    EXPECT_NO_THROW(ParseMemoryMap(Summary('a', 16), "t.mem", ""));
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {Summary('%', 16), "The linker file t.mem line 3 has a byte marked '%', which SDCC does not write."},
        {Summary('a', 15), "The linker file t.mem line 1 is not SDCC's memory summary: its internal RAM has 15 rows of 16, not 16."},
        {Summary('a', 16).substr(0, Summary('a', 16).find("Stack")), "The linker file t.mem line 1 does not say where the stack starts."},
    };
    for (const auto& c : cases) {
        try {
            ParseMemoryMap(c.text, "t.mem", "");
            ADD_FAILURE() << c.message;
        } catch (const MemoryMapError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

}  // namespace

}  // namespace vardek
