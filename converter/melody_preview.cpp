#include "converter/melody_preview.h"

#include <array>

#include "converter/note_table.h"

namespace melotab {

namespace {

constexpr std::uint64_t kCountsPerSample = 22;  // 970,200 / 44,100
constexpr std::uint64_t kCountsPerUnit = 121275;
constexpr std::uint32_t kCountsPerTen = 10;

std::vector<std::uint32_t> HalfPeriodsByNoteIndex()
{
    std::vector<std::uint32_t> halfPeriods{0};  // index 0, the rest
    for (const std::uint32_t tens : NotePeriodTable())
        halfPeriods.push_back(tens * kCountsPerTen);
    return halfPeriods;
}

void AppendLittleEndian(std::string& bytes, std::uint32_t value, int size)
{
    for (int byte = 0; byte < size; ++byte)
        bytes.push_back(static_cast<char>(value >> (8 * byte)));
}

std::string WavHeader(std::uint32_t dataBytes)
{
    std::string header = "RIFF";
    AppendLittleEndian(header, 36 + dataBytes, 4);
    header += "WAVEfmt ";
    AppendLittleEndian(header, 16, 4);  // the format chunk's size
    AppendLittleEndian(header, 1, 2);   // PCM
    AppendLittleEndian(header, 1, 2);   // mono
    AppendLittleEndian(header, kPreviewSampleRate, 4);
    AppendLittleEndian(header, kPreviewSampleRate, 4);  // bytes a second
    AppendLittleEndian(header, 1, 2);                   // bytes a frame
    AppendLittleEndian(header, 8, 2);                   // bits a sample
    header += "data";
    AppendLittleEndian(header, dataBytes, 4);
    return header;
}

}  // namespace

MelodyPreview::MelodyPreview(std::vector<TableEntry> entries)
    : entries_(std::move(entries)), halfPeriods_(HalfPeriodsByNoteIndex())
{
    std::uint64_t units = 0;
    for (const TableEntry& entry : entries_)
        units += static_cast<std::uint64_t>(entry.units);
    sampleCount_ = (units * kCountsPerUnit + kCountsPerSample - 1) / kCountsPerSample;
    startEntry(0, 0, true);
}

void MelodyPreview::startEntry(std::size_t index, std::uint64_t startCount, bool pinHigh)
{
    entry_ = index;
    entryStart_ = startCount;
    highBeforeEntry_ = pinHigh;
    if (index >= entries_.size()) {
        entryEnd_ = UINT64_MAX;
        halfPeriod_ = 0;
        return;
    }
    const TableEntry& entry = entries_[index];
    entryEnd_ = startCount + static_cast<std::uint64_t>(entry.units) * kCountsPerUnit;
    const auto noteIndex = static_cast<std::size_t>(entry.noteIndex);
    halfPeriod_ = noteIndex < halfPeriods_.size() ? halfPeriods_[noteIndex] : 0;
}

// The pin as every change before timer count `count` left it; `count` never
// goes back.
bool MelodyPreview::pinHighAt(std::uint64_t count)
{
    while (count > entryEnd_) {
        bool highAfter = true;  // a rest leaves the pin high
        if (halfPeriod_ != 0) {
            const std::uint64_t toggles = (entryEnd_ - 1 - entryStart_) / halfPeriod_ + 1;
            highAfter = highBeforeEntry_ != (toggles % 2 == 1);
        }
        startEntry(entry_ + 1, entryEnd_, highAfter);
    }
    if (count == entryStart_)
        return highBeforeEntry_;
    if (halfPeriod_ == 0)
        return true;
    const std::uint64_t toggles = (count - 1 - entryStart_) / halfPeriod_ + 1;
    return highBeforeEntry_ != (toggles % 2 == 1);
}

std::size_t MelodyPreview::render(std::uint8_t* out, std::size_t count)
{
    std::size_t written = 0;
    for (; written < count && !atEnd(); ++written, ++position_) {
        // The pin as the sample's first count finds it, so the first sample
        // still shows the idle pin and the melody's first edge is heard.
        out[written] = pinHighAt(position_ * kCountsPerSample) ? kPinHighSample : kPinLowSample;
    }
    return written;
}

std::optional<std::string> PreviewProblem(const MelodyAnalysis& analysis)
{
    if (analysis.seconds() <= kMaxPreviewSeconds && analysis.holdsEveryEntry())
        return std::nullopt;
    return "the melody lasts " + std::to_string(static_cast<long long>(analysis.seconds())) + " s, longer than the " +
           std::to_string(static_cast<int>(kMaxPreviewSeconds)) + " s a preview may last";
}

void WritePreviewWav(const MelodyAnalysis& analysis, std::ostream& out)
{
    MelodyPreview preview(analysis.entries);
    out << WavHeader(static_cast<std::uint32_t>(preview.sampleCount()));
    std::array<std::uint8_t, 65536> chunk{};
    while (const std::size_t count = preview.render(chunk.data(), chunk.size()))
        out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(count));
}

}  // namespace melotab
