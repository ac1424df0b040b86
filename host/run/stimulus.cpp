#include "host/run/stimulus.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "host/files/bounded_file.h"
#include "host/text/serial_text.h"

namespace vardek {

namespace {

constexpr std::string_view pinNames = "a pin (p1.0-p1.7, p3.0-p3.5, p3.7, int0, int1, t0, t1, rxd, txd, ain0 or ain1)";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The words of one line, read left to right; a '#' outside a quoted string
// ends the line.
class LineReader {
public:
    LineReader(std::string_view line, std::string where) : line_(line), where_(std::move(where)) {}

    // The next word, empty at the end of the line.
    std::string_view Word() {
        SkipBlanks();
        const std::size_t start = at_;
        while (at_ < line_.size() && !IsBlank(line_[at_]) && line_[at_] != '#') ++at_;
        return line_.substr(start, at_ - start);
    }

    bool AtEnd() {
        SkipBlanks();
        return at_ == line_.size();
    }

    // A string in double quotes, its backslash escapes left as they are.
    std::optional<std::string_view> Quoted() {
        SkipBlanks();
        if (at_ == line_.size() || line_[at_] != '"') return std::nullopt;
        const std::size_t start = ++at_;
        for (; at_ < line_.size() && line_[at_] != '"'; ++at_) {
            if (line_[at_] == '\\' && at_ + 1 < line_.size()) ++at_;
        }
        if (at_ == line_.size()) Fail("the string after serial has no closing quote");
        return line_.substr(start, at_++ - start);
    }

    // What the next word is, as a message shows it.
    std::string Found() {
        const std::size_t saved = at_;
        const std::string_view word = Word();
        at_ = saved;
        if (word.empty()) return "the end of the line";
        return std::string(1, '"').append(word).append(1, '"');
    }

    [[noreturn]] void Expected(std::string_view what, std::string_view after) {
        Fail("expected " + std::string(what) + " after " + std::string(after) + ", found " + Found());
    }

    [[noreturn]] void Fail(const std::string& problem) const { throw StimulusError(where_ + problem); }

private:
    void SkipBlanks() {
        while (at_ < line_.size() && IsBlank(line_[at_])) ++at_;
        if (at_ < line_.size() && line_[at_] == '#') at_ = line_.size();
    }

    std::string_view line_;
    std::string where_;
    std::size_t at_ = 0;
};

// A decimal number from `low` to `high`, checked before it is kept.
std::optional<double> NumberIn(std::string_view word, double low, double high) {
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    if (!std::isfinite(value) || value < low || value > high) return std::nullopt;
    return value;
}

PortPin ReadPin(LineReader& reader, std::string_view after) {
    const std::string found = reader.Found();
    if (const auto pin = PinNamed(reader.Word())) return *pin;
    reader.Fail("expected " + std::string(pinNames) + " after " + std::string(after) + ", found " + found);
}

OutsideDrive ReadDrive(LineReader& reader) {
    const std::string found = reader.Found();
    const std::string_view word = reader.Word();
    if (word == "0") return OutsideDrive::Low;
    if (word == "1") return OutsideDrive::High;
    if (word == "free") return OutsideDrive::None;
    reader.Fail("expected 0, 1 or free after the pin, found " + found);
}

void ReadAnalog(LineReader& reader, StimulusEvent& event) {
    const std::string foundPin = reader.Found();
    const auto pin = PinNamed(reader.Word());
    if (!pin || pin->port != 1 || pin->bit > 1)
        reader.Fail("expected p1.0 (ain0) or p1.1 (ain1) after analog, found " + foundPin);
    event.pin = *pin;
    const std::string found = reader.Found();
    const std::string_view word = reader.Word();
    if (word == "free") return;
    event.volts = NumberIn(word, 0, maxAnalogVolts);
    if (!event.volts) reader.Fail("expected volts from 0.00 to 5.00, or free, after the pin, found " + found);
}

void ReadSerial(LineReader& reader, StimulusEvent& event) {
    const auto quoted = reader.Quoted();
    if (!quoted) reader.Expected("a string in double quotes", "serial");
    auto bytes = ParseCEscapes(*quoted);
    if (!bytes) reader.Fail("the string after serial holds an unknown or incomplete escape");
    event.bytes = std::move(*bytes);
}

void ReadClock(LineReader& reader, StimulusEvent& event) {
    event.pin = ReadPin(reader, "clock");
    const std::string found = reader.Found();
    const auto hertz = NumberIn(reader.Word(), 0, maxClockHz);
    if (!hertz || *hertz == 0)
        reader.Fail("expected a frequency above 0 and at most 1000000 Hz after the pin, found " + found);
    event.hertz = *hertz;
}

StimulusEvent ReadEvent(LineReader& reader) {
    StimulusEvent event;
    const std::string foundTime = reader.Found();
    const auto seconds = NumberIn(reader.Word(), 0, maxStimulusSeconds);
    if (!seconds) reader.Fail("expected a time from 0 to 86400 seconds, found " + foundTime);
    event.seconds = *seconds;
    const std::string foundKind = reader.Found();
    const std::string_view kind = reader.Word();
    if (kind == "pin") {
        event.kind = StimulusEvent::Kind::Pin;
        event.pin = ReadPin(reader, "pin");
        event.drive = ReadDrive(reader);
    } else if (kind == "analog") {
        event.kind = StimulusEvent::Kind::Analog;
        ReadAnalog(reader, event);
    } else if (kind == "press") {
        event.kind = StimulusEvent::Kind::Press;
    } else if (kind == "release") {
        event.kind = StimulusEvent::Kind::Release;
    } else if (kind == "serial") {
        event.kind = StimulusEvent::Kind::Serial;
        ReadSerial(reader, event);
    } else if (kind == "clock") {
        event.kind = StimulusEvent::Kind::Clock;
        ReadClock(reader, event);
    } else {
        reader.Fail("expected pin, analog, press, release, serial or clock after the time, found " + foundKind);
    }
    if (!reader.AtEnd()) reader.Fail("expected the end of the line after the event, found " + reader.Found());
    return event;
}

}  // namespace

std::vector<StimulusEvent> ParseStimulus(std::string_view text, const std::string& fileName) {
    std::vector<StimulusEvent> events;
    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        LineReader reader(text.substr(start, end - start), fileName + ":" + std::to_string(++lineNumber) + ": ");
        if (!reader.AtEnd()) events.push_back(ReadEvent(reader));
        start = end + 1;
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const StimulusEvent& a, const StimulusEvent& b) { return a.seconds < b.seconds; });
    return events;
}

std::vector<StimulusEvent> ReadStimulusFile(const std::filesystem::path& path) {
    std::string text;
    try {
        text = ReadBoundedFile(path, maxStimulusFileBytes, "is larger than the 1 MiB a stimulus file may hold");
    } catch (const FileReadError& error) {
        throw StimulusError("The stimulus file \"" + path.string() + "\" " + error.what() + ".");
    }
    return ParseStimulus(text, path.string());
}

}  // namespace vardek
