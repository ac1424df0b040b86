// The preview against the table: each entry sounds for its units of 125 ms
// at the half period the note period table gives it, rests hold the pin
// high, and the WAV file carries exactly those samples.
#include "converter/melody_preview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "converter/jobs.h"
#include "tools/midi_builder/midi_builder.h"

namespace melotab {

using midi_builder::MidiFileBytes;
using midi_builder::MidiTrackBuilder;

namespace {

constexpr double kSamplesPerUnit = 44100 * 0.125;  // 5,512.5
constexpr double kSamplesPerCount = 44100.0 / 970200.0;

std::vector<std::uint8_t> Samples(const std::vector<TableEntry>& entries)
{
    MelodyPreview preview(entries);
    std::vector<std::uint8_t> samples(preview.sampleCount() + 10, 0);
    samples.resize(preview.render(samples.data(), samples.size()));
    EXPECT_TRUE(preview.atEnd());
    return samples;
}

// The sample indices where the level changes, the idle level before sample 0.
std::vector<std::size_t> Edges(const std::vector<std::uint8_t>& samples, std::size_t begin, std::size_t end)
{
    std::vector<std::size_t> edges;
    for (std::size_t i = begin; i < end; ++i)
        if (samples[i] != (i == 0 ? kPinHighSample : samples[i - 1]))
            edges.push_back(i);
    return edges;
}

struct Span {
    std::size_t begin, end;  // samples
};

Span UnitsSpan(double fromUnits, double toUnits)
{
    return {static_cast<std::size_t>(std::ceil(fromUnits * kSamplesPerUnit)),
            static_cast<std::size_t>(std::ceil(toUnits * kSamplesPerUnit))};
}

// A note sounds from the first sample of its span: edges one half period
// apart (entry n of the note period table, in tens of counts) to its end.
void ExpectTone(const std::vector<std::uint8_t>& samples, Span span, int halfPeriodTens)
{
    const double halfPeriod = halfPeriodTens * 10 * kSamplesPerCount;
    const std::vector<std::size_t> edges = Edges(samples, span.begin, span.end);
    ASSERT_GE(edges.size(), 2u);
    EXPECT_LE(edges.front() - span.begin, 1u) << "the note starts late";
    EXPECT_GT(static_cast<double>(edges.back()) + halfPeriod, static_cast<double>(span.end) - 1) << "it ends early";
    for (std::size_t i = 1; i < edges.size(); ++i)
        EXPECT_NEAR(static_cast<double>(edges[i] - edges[i - 1]), halfPeriod, 1.0) << "edge " << i;
    for (std::size_t i = span.begin; i < span.end; ++i)
        ASSERT_TRUE(samples[i] == kPinHighSample || samples[i] == kPinLowSample) << i;
}

TEST(MelodyPreview, EachEntrySoundsForItsUnitsAtItsNotesHalfPeriod)
{
    // C4 (index 1, 0xbf) for 2 units, a rest of 3, F6 (index 30, 0x23) for 1,
    // then C4 again for 7.
    const std::vector<TableEntry> entries = {{2, 1}, {3, 0}, {1, 30}, {7, 1}};
    const std::vector<std::uint8_t> samples = Samples(entries);
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(std::ceil(13 * kSamplesPerUnit)));

    ExpectTone(samples, UnitsSpan(0, 2), 0xbf);
    const Span rest = UnitsSpan(2, 5);
    // The first sample of a span still shows the pin as the entry before left it.
    EXPECT_EQ(Edges(samples, rest.begin + 2, rest.end), std::vector<std::size_t>{}) << "the rest is not silent";
    EXPECT_EQ(samples[rest.begin + 1], kPinHighSample) << "a rest holds the pin high";
    ExpectTone(samples, UnitsSpan(5, 6), 0x23);
    ExpectTone(samples, UnitsSpan(6, 13), 0xbf);
}

TEST(MelodyPreview, NothingToPlayGivesNoSamples)
{
    EXPECT_TRUE(Samples({}).empty());
    EXPECT_EQ(Samples({{4, 0}}),
              std::vector<std::uint8_t>(static_cast<std::size_t>(4 * kSamplesPerUnit), kPinHighSample));
}

// Rendering in pieces of any size gives the same sound as in one go.
TEST(MelodyPreview, RenderedInPiecesGivesTheSameSamples)
{
    const std::vector<TableEntry> entries = {{3, 5}, {1, 0}, {7, 12}, {7, 12}, {2, 29}};
    const std::vector<std::uint8_t> whole = Samples(entries);
    MelodyPreview preview(entries);
    std::vector<std::uint8_t> pieces;
    std::uint8_t buffer[777];
    while (const std::size_t count = preview.render(buffer, sizeof buffer))
        pieces.insert(pieces.end(), buffer, buffer + count);
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(preview.position(), whole.size());
}

std::uint32_t LittleEndian(const std::string& bytes, std::size_t offset, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
    return value;
}

TEST(MelodyPreview, WavFileOfTheTable)
{
    MidiTrackBuilder track;
    track.note(0, 96, 60).note(96, 192, 62).note(288, 480, 64).endOfTrack(480);
    const MelodyAnalysis analysis = AnalyseMelody(MidiImage{MidiFileBytes(96, {track})});
    std::ostringstream out;
    WritePreviewWav(analysis, out);
    const std::string wav = out.str();

    const std::vector<std::uint8_t> samples = Samples(analysis.entries);
    ASSERT_EQ(wav.size(), 44 + samples.size());
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(LittleEndian(wav, 4, 4), 36 + samples.size());
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(LittleEndian(wav, 16, 4), 16u);
    EXPECT_EQ(LittleEndian(wav, 20, 2), 1u);  // PCM
    EXPECT_EQ(LittleEndian(wav, 22, 2), 1u);  // mono
    EXPECT_EQ(LittleEndian(wav, 24, 4), 44100u);
    EXPECT_EQ(LittleEndian(wav, 28, 4), 44100u);
    EXPECT_EQ(LittleEndian(wav, 32, 2), 1u);
    EXPECT_EQ(LittleEndian(wav, 34, 2), 8u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(LittleEndian(wav, 40, 4), samples.size());
    EXPECT_EQ(std::memcmp(wav.data() + 44, samples.data(), samples.size()), 0);
    // C4, D4, a rest and E4 as a piece of 7: 19 units.
    EXPECT_EQ(samples.size(), static_cast<std::size_t>(std::ceil(19 * kSamplesPerUnit)));
}

}  // namespace

}  // namespace melotab
