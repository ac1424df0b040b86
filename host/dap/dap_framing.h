// The Debug Adapter Protocol's framing: each message is a header block
// ("Content-Length: N", CR LF after every line, an empty line to end it)
// followed by N bytes of JSON; a line that ends in a bare LF is taken too. The reader is fed bytes as they come and
// hands back whole messages, or a sentence saying why some input was not
// one; after a bad header it finds its feet at the next Content-Length.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <variant>

namespace vardek {

namespace dap {

// No header block of ours is near this long.
inline constexpr std::size_t maxHeaderBytes = 8 * 1024;
// The largest message read: a writeMemory of all 64 KiB, in base64, with
// room to spare.
inline constexpr std::size_t maxContentBytes = 1024 * 1024;

struct FramingError {
    std::string message;
};
// A message's content (JSON text, not yet parsed), or what was wrong.
using Frame = std::variant<std::string, FramingError>;

class FrameReader {
public:
    void Feed(std::string_view bytes);
    // The next whole message or error, in order; false when there is none yet.
    bool Next(Frame& frame);

private:
    void Parse();
    bool ParseOne();
    bool SkipToNextHeader();

    std::string buffer_;
    bool skipping_ = false;  // after a bad header: until the next Content-Length
    std::deque<Frame> ready_;
};

// The header block and `content`, ready to write.
std::string Framed(std::string_view content);

}  // namespace dap

}  // namespace vardek
