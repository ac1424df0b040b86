// A stimulus file: what the world outside the AT89C2051 does to its pins,
// one event a line, each after its time in seconds from power-on:
//
//   0.5   pin p3.4 0           drive a pin low, high, or let it go (0, 1, free)
//   0.5   analog p1.0 2.75     an analog level on AIN0 or AIN1, 0.00-5.00 V (or free)
//   1     press                the bell button, as a key presses it
//   1.2   release
//   2     serial "ding\r\n"    bytes for RXD, with C escapes
//   3     clock t0 1000        a square wave on the pin until its next event
//
// '#' starts a comment outside a quoted string; blank lines are passed over.
// Pins are named as the chip's pins are: p1.0-p1.7, p3.0-p3.5, p3.7, or by
// their alternate functions (int0, t1, ain0, rxd ...), in any case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/pins.h"

namespace vardek {

// The latest time an event may have (a day), and the fastest clock: a
// counter input samples its pin once a machine cycle, so at 24 MHz it
// follows at most 1 MHz.
inline constexpr double maxStimulusSeconds = 86400;
inline constexpr double maxClockHz = 1'000'000;
inline constexpr double maxAnalogVolts = 5.0;
// The largest stimulus file read: far more lines than a test bench needs.
inline constexpr std::size_t maxStimulusFileBytes = std::size_t{1} << 20;

struct StimulusEvent {
    enum class Kind : std::uint8_t { Pin, Analog, Press, Release, Serial, Clock };
    double seconds = 0;
    Kind kind = Kind::Press;
    PortPin pin{};                            // Pin, Analog, Clock
    OutsideDrive drive = OutsideDrive::None;  // Pin
    std::optional<double> volts;              // Analog: none lets the pin go
    double hertz = 0;                         // Clock
    std::vector<std::uint8_t> bytes;          // Serial
};

// A stimulus as the machine setups that copy it share it.
using SharedStimulus = std::shared_ptr<const std::vector<StimulusEvent>>;

// "stimulus.txt:4: expected 0, 1 or free after the pin, found "2"", or
// what kept the file from being read.
class StimulusError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The events of `text`, sorted by time; events at the same time keep the
// order of their lines. `fileName` starts every message. Throws
// StimulusError at the first bad line.
std::vector<StimulusEvent> ParseStimulus(std::string_view text, const std::string& fileName);

// The file read whole (at most maxStimulusFileBytes) and parsed.
std::vector<StimulusEvent> ReadStimulusFile(const std::filesystem::path& path);

}  // namespace vardek
