#include "host/dap/serial_output.h"

#include <algorithm>

#include "host/debugger/console_commands.h"
#include "host/text/serial_text.h"

namespace vardek::dap {

namespace {

// How many of `bytes` to take: at most `most`, a "\r\n" never cut, and a
// "\r" with nothing after it left for later.
std::size_t TakenCount(std::span<const SentByte> bytes, std::size_t most) {
    std::size_t count = std::min(bytes.size(), most);
    if (count > 0 && bytes[count - 1].value == '\r') {
        if (count < bytes.size()) {
            ++count;
        } else {
            --count;
        }
    }
    return count;
}

}  // namespace

SerialOutputFeed::Taken SerialOutputFeed::Take(std::span<const SentByte> bytes, std::uint64_t dropped,
                                               std::size_t mostBytes, const RateLines& rateLines) {
    Taken taken;
    taken.bytes = TakenCount(bytes, mostBytes);
    next_ += dropped + taken.bytes;
    if (taken.bytes > 0 && !rateShown_) {
        rateShown_ = true;
        for (std::string& line : rateLines()) taken.texts.push_back({false, std::move(line)});
    }
    if (dropped > 0) taken.texts.push_back({false, DroppedOutputText(dropped)});
    if (taken.bytes == 0) return taken;
    std::vector<std::uint8_t> values;
    values.reserve(taken.bytes);
    for (const SentByte& byte : bytes.first(taken.bytes)) values.push_back(byte.value);
    taken.texts.push_back({true, SerialText(values)});
    return taken;
}

}  // namespace vardek::dap
