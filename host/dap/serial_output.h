// The bytes the firmware sent on the AT89C2051's serial port as the
// debug console's output: the firmware's text as the console's `serial`
// shows it, the rate and frame before its first byte, and a note where
// the port dropped bytes before they were taken. Each byte is taken once,
// in order, however the port's output is cut into takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/serial_port.h"

namespace vardek::dap {

class SerialOutputFeed {
public:
    struct Text {
        bool firmware;  // the firmware's bytes, or the adapter's words about them
        std::string text;
    };
    struct Taken {
        std::vector<Text> texts;
        std::size_t bytes = 0;  // of those offered
    };
    using RateLines = std::function<std::vector<std::string>()>;

    // The number of the first byte not taken, to ask the port from.
    std::uint64_t next() const { return next_; }
    // The machine started from reset again, and the port numbers its bytes from 0.
    void Restart() { *this = SerialOutputFeed{}; }
    // Takes at most `mostBytes` of `bytes`, the port's output from next()
    // on past the `dropped` it no longer keeps. A "\r" last waits for the
    // byte after it, so that "\r\n" stays one line end.
    Taken Take(std::span<const SentByte> bytes, std::uint64_t dropped, std::size_t mostBytes,
               const RateLines& rateLines);

private:
    std::uint64_t next_ = 0;
    bool rateShown_ = false;
};

}  // namespace vardek::dap
