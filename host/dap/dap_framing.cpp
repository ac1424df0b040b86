#include "host/dap/dap_framing.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace vardek {

namespace dap {

namespace {

constexpr std::string_view lengthName = "content-length";

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A header line without its end: LF, or CR LF.
std::string_view WithoutCr(std::string_view line) {
    return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
}

struct HeaderBlock {
    std::size_t length;     // its lines
    std::size_t bodyStart;  // after the empty line that ends it
};

// Where the header block at the front of `buffer` ends: at its first empty
// line. A line may end in a bare LF as well as in CR LF, so that a client's
// LF-only header is read as one, not as the start of the next message's.
std::optional<HeaderBlock> FindHeaderBlock(std::string_view buffer) {
    for (std::size_t start = 0;;) {
        const std::size_t end = buffer.find('\n', start);
        if (end == std::string_view::npos) return std::nullopt;
        if (WithoutCr(buffer.substr(start, end - start)).empty()) return HeaderBlock{start, end + 1};
        start = end + 1;
    }
}

// The Content-Length of a header block, or why it has none that we take.
std::variant<std::size_t, FramingError> ContentLength(std::string_view header) {
    std::optional<std::size_t> length;
    while (!header.empty()) {
        const std::size_t end = std::min(header.find('\n'), header.size());
        const std::string_view line = WithoutCr(header.substr(0, end));
        header.remove_prefix(std::min(end + 1, header.size()));
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || Lower(Trimmed(line.substr(0, colon))) != lengthName) continue;
        const std::string_view value = Trimmed(line.substr(colon + 1));
        std::size_t number = 0;
        const auto [at, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (value.empty() || at != value.data() + value.size() || error != std::errc())
            return FramingError{"The Content-Length '" + std::string(value) + "' is not a number of bytes."};
        length = number;
    }
    if (!length) return FramingError{"A message came without a Content-Length header."};
    if (*length > maxContentBytes)
        return FramingError{"A message of " + std::to_string(*length) + " bytes is longer than the " +
                            std::to_string(maxContentBytes) + " bytes a message may have."};
    return *length;
}

}  // namespace

void FrameReader::Feed(std::string_view bytes) {
    buffer_.append(bytes);
    Parse();
}

bool FrameReader::Next(Frame& frame) {
    if (ready_.empty()) return false;
    frame = std::move(ready_.front());
    ready_.pop_front();
    return true;
}

void FrameReader::Parse() {
    while (ParseOne()) {}
}

// One message or error from the front of the buffer; false when more
// input is needed first.
bool FrameReader::ParseOne() {
    if (skipping_ && !SkipToNextHeader()) return false;
    buffer_.erase(0, std::min(buffer_.find_first_not_of("\r\n"), buffer_.size()));  // blank lines between messages
    const std::optional<HeaderBlock> header =
        FindHeaderBlock(std::string_view(buffer_).substr(0, std::min(buffer_.size(), maxHeaderBytes + 2)));
    if (!header && buffer_.size() <= maxHeaderBytes) return false;
    if (!header || header->length > maxHeaderBytes) {
        ready_.push_back(FramingError{"A header block is longer than " + std::to_string(maxHeaderBytes) + " bytes."});
        buffer_.erase(0, 1);  // past this header's own name
        skipping_ = true;
        return true;
    }
    const auto length = ContentLength(std::string_view(buffer_).substr(0, header->length));
    if (const FramingError* error = std::get_if<FramingError>(&length)) {
        ready_.push_back(*error);
        buffer_.erase(0, header->bodyStart);
        skipping_ = true;
        return true;
    }
    const std::size_t size = std::get<std::size_t>(length);
    if (buffer_.size() < header->bodyStart + size) return false;
    ready_.push_back(buffer_.substr(header->bodyStart, size));
    buffer_.erase(0, header->bodyStart + size);
    return true;
}

// Drops what follows a bad header up to the next "Content-Length", where
// the next message presumably starts; false while it has not come yet.
bool FrameReader::SkipToNextHeader() {
    const std::size_t next = Lower(buffer_).find(lengthName);
    if (next == std::string::npos) {
        // Keep a tail that may be the start of the name.
        buffer_.erase(0, buffer_.size() - std::min(buffer_.size(), lengthName.size() - 1));
        return false;
    }
    buffer_.erase(0, next);
    skipping_ = false;
    return true;
}

std::string Framed(std::string_view content) {
    return "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n" + std::string(content);
}

}  // namespace dap

}  // namespace vardek
