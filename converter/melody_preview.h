// The sound of a melody table as the demo doorbell plays it: its speaker
// pin P1.2, sampled at 44,100 Hz as 8-bit levels (128 while the pin is
// high, 110 while it is low), from the first entry to the end mark.
//
// The doorbell counts 970,200 timer counts a second. A unit is 121,275
// counts (125 ms). A note toggles the pin as it starts and then every half
// period, entry n of the note period table in tens of counts; the pin stays
// where the last toggle left it until the next entry. A rest holds the pin
// high, and so does the end of the melody.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "converter/melody_analysis.h"

namespace melotab {

inline constexpr int kPreviewSampleRate = 44100;
inline constexpr std::uint8_t kPinHighSample = 128;
inline constexpr std::uint8_t kPinLowSample = 110;

// Every table the 2 KiB doorbell can hold plays for less than 22 minutes;
// an hour bounds the memory and the file a preview may take.
inline constexpr double kMaxPreviewSeconds = 3600;
static_assert(kMaxKeptEntries >= kMaxPreviewSeconds / kSecondsPerUnit, "a preview needs every entry");

class MelodyPreview {
public:
    explicit MelodyPreview(std::vector<TableEntry> entries);

    std::uint64_t sampleCount() const { return sampleCount_; }
    std::uint64_t position() const { return position_; }
    bool atEnd() const { return position_ >= sampleCount_; }

    // Writes the next samples, at most `count`, into `out`; returns how many.
    std::size_t render(std::uint8_t* out, std::size_t count);

private:
    bool pinHighAt(std::uint64_t count);
    void startEntry(std::size_t index, std::uint64_t startCount, bool pinHigh);

    std::vector<TableEntry> entries_;
    std::vector<std::uint32_t> halfPeriods_;  // counts, by note index; 0 for the rest
    std::uint64_t sampleCount_ = 0;
    std::uint64_t position_ = 0;

    // The entry that sounds now.
    std::size_t entry_ = 0;
    std::uint64_t entryStart_ = 0;
    std::uint64_t entryEnd_ = 0;
    std::uint32_t halfPeriod_ = 0;  // 0 for a rest
    bool highBeforeEntry_ = true;
};

// Why the table of `analysis` cannot be previewed; nothing when it can.
std::optional<std::string> PreviewProblem(const MelodyAnalysis& analysis);

// Writes the preview as a WAV file (PCM, 8 bits, mono, 44,100 Hz) to `out`.
void WritePreviewWav(const MelodyAnalysis& analysis, std::ostream& out);

}  // namespace melotab
