// The firmware's serial output as the debug console's texts, taken in
// pieces: each byte once, a "\r\n" one line end wherever the cut, the rate
// before the first byte, and the bytes the port dropped said.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/dap/serial_output.h"

namespace vardek {

namespace {

using dap::SerialOutputFeed;

std::vector<SentByte> Sent(const std::string& text) {
    std::vector<SentByte> bytes;
    for (char c : text) bytes.push_back({0, static_cast<std::uint8_t>(c), false});
    return bytes;
}

// The port's output `text`, offered up to `cuts` (each the number of bytes
// the port had sent by then), `most` bytes a take; the texts in order,
// the adapter's own marked "console: ".
std::vector<std::string> Feed(SerialOutputFeed& feed, const std::string& text, const std::vector<std::size_t>& cuts,
                              std::size_t most = 64) {
    const std::vector<SentByte> all = Sent(text);
    std::vector<std::string> shown;
    for (std::size_t sent : cuts) {
        for (;;) {
            const std::span<const SentByte> offered = std::span(all).subspan(feed.next(), sent - feed.next());
            const SerialOutputFeed::Taken taken = feed.Take(offered, 0, most, [] { return std::vector<std::string>{"9600 8N1"}; });
            for (const auto& piece : taken.texts) shown.push_back((piece.firmware ? "" : "console: ") + piece.text);
            if (taken.bytes == 0) break;
        }
    }
    return shown;
}

TEST(DapSerialOutput, EachByteOnceWhereverTheOutputIsCut) {
    using Texts = std::vector<std::string>;
    const struct {
        const char* name;
        std::string text;
        std::vector<std::size_t> cuts;
        std::size_t most;
        Texts shown;
    } cases[] = {
        {"whole", "ding 2051 dong\n", {15}, 64, {"console: 9600 8N1", "ding 2051 dong\n"}},
        {"a line in two", "ding\r\ndong", {2, 10}, 64, {"console: 9600 8N1", "di", "ng\ndong"}},
        {"cut after the CR", "ab\r\ncd", {3, 6}, 64, {"console: 9600 8N1", "ab", "\ncd"}},
        {"a take ends at the CR", "ab\r\ncd", {6}, 3, {"console: 9600 8N1", "ab\n", "cd"}},
        {"a CR alone waits", "\r", {1}, 64, {}},
        {"unprintable", "\x01z\r", {3, 3}, 64, {"console: 9600 8N1", "\\x01z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SerialOutputFeed feed;
        EXPECT_EQ(Feed(feed, c.text, c.cuts, c.most), c.shown);
    }
}

TEST(DapSerialOutput, DroppedBytesAreSaidOnceAndARestartShowsTheRateAgain) {
    SerialOutputFeed feed;
    const std::vector<SentByte> kept = Sent("ok\n");
    const auto rate = [] { return std::vector<std::string>{"10417 baud: 8.5 % off 9600", "warning: ..."}; };
    const SerialOutputFeed::Taken taken = feed.Take(kept, 5, 64, rate);
    ASSERT_EQ(taken.texts.size(), 4u);
    EXPECT_EQ(taken.texts[2].text, "earlier output dropped (5 bytes)");
    EXPECT_FALSE(taken.texts[2].firmware);
    EXPECT_EQ(taken.texts[3].text, "ok\n");
    EXPECT_EQ(feed.next(), 8u);
    EXPECT_TRUE(feed.Take({}, 0, 64, rate).texts.empty());
    feed.Restart();
    EXPECT_EQ(feed.next(), 0u);
    EXPECT_EQ(feed.Take(kept, 0, 64, rate).texts.size(), 3u) << "the rate lines and the text";
}

}  // namespace

}  // namespace vardek
