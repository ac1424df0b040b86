// The adapter's framing, fed as a pipe delivers: whole, a byte at a time,
// and with bad headers before good messages.
#include <gtest/gtest.h>

#include "host/dap/dap_framing.h"

namespace vardek {

namespace {

// Each message's content, or "error: ..." for a framing error.
std::vector<std::string> Read(const std::string& input, std::size_t chunk) {
    dap::FrameReader reader;
    std::vector<std::string> frames;
    for (std::size_t at = 0; at < input.size(); at += chunk) {
        reader.Feed(std::string_view(input).substr(at, chunk));
        for (dap::Frame frame; reader.Next(frame);) {
            if (const auto* error = std::get_if<dap::FramingError>(&frame)) {
                frames.push_back("error: " + error->message);
            } else {
                frames.push_back(std::get<std::string>(frame));
            }
        }
    }
    return frames;
}

TEST(DapFramingTest, MessagesWholeOrAByteAtATime) {
    const std::string input =
        dap::Framed("{\"a\":1}") + "Content-Type: x\r\ncontent-length:  2 \r\n\r\n{}" + dap::Framed("");
    for (std::size_t chunk : {input.size(), std::size_t{1}, std::size_t{7}})
        EXPECT_EQ(Read(input, chunk), (std::vector<std::string>{"{\"a\":1}", "{}", ""})) << chunk;
}

// After a bad header, what follows is dropped up to the next header, even
// when the bytes come one by one.
TEST(DapFramingTest, BadHeadersAreReportedAndSkipped) {
    const std::string input = "Content-Length: 99999999\r\n\r\n{\"lost\":1}" + dap::Framed("{\"b\":2}") +
                              "X: y\r\n\r\nbody" + dap::Framed("{\"c\":3}") + std::string(9000, 'z') +
                              dap::Framed("{\"d\":4}");
    for (std::size_t chunk : {input.size(), std::size_t{1}}) {
        const std::vector<std::string> frames = Read(input, chunk);
        ASSERT_EQ(frames.size(), 6u) << chunk;
        EXPECT_TRUE(frames[0].starts_with("error: A message of 99999999 bytes is longer than")) << frames[0];
        EXPECT_EQ(frames[1], "{\"b\":2}");
        EXPECT_EQ(frames[2], "error: A message came without a Content-Length header.");
        EXPECT_EQ(frames[3], "{\"c\":3}");
        EXPECT_TRUE(frames[4].starts_with("error: A header block is longer than")) << frames[4];
        EXPECT_EQ(frames[5], "{\"d\":4}");
    }
}

// A header whose lines end in a bare LF is one header: it does not run on
// into the next message's.
TEST(DapFramingTest, HeaderLinesMayEndInABareLineFeed) {
    const std::string input = "Content-Length: 7\n\n{\"a\":1}" + dap::Framed("{\"b\":2}") +
                              "Content-Length: 2\r\nX: y\n\r\n{}" + "\r\n" + dap::Framed("{\"c\":3}");
    for (std::size_t chunk : {input.size(), std::size_t{1}})
        EXPECT_EQ(Read(input, chunk), (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}", "{}", "{\"c\":3}"})) << chunk;
}

}  // namespace

}  // namespace vardek
