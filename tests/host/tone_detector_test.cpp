// Tones found in synthesised speaker-pin samples: the pin toggles at exact
// (fractional) times and each sample shows the level at its own moment, as
// the slices sample P1.2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/host/pin_signal.h"
#include "host/sound/tone_detector.h"

namespace vardek {

namespace {

std::vector<DetectedTone> Detect(const std::vector<std::uint8_t>& samples, std::size_t chunk = 882) {
    std::vector<DetectedTone> tones;
    ToneDetector detector([&](const DetectedTone& tone) { tones.push_back(tone); });
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
        detector.Feed(std::span(samples).subspan(at, std::min(chunk, samples.size() - at)));
    }
    detector.Finish();
    return tones;
}

constexpr double rate = toneSampleRate;
constexpr double oneSample = 1 / rate;

struct KnownTone {
    double hz;
    double seconds;
    double duty;
};

class SteadyTone : public ::testing::TestWithParam<KnownTone> {};

}  // namespace

TEST_P(SteadyTone, IsFoundWithItsPitchAndLength) {
    const KnownTone& known = GetParam();
    const auto tones = Detect(PinSignal().Rest(0.1).Tone(known.hz, known.seconds, known.duty).Rest(0.1).Samples());
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_NEAR(tones[0].frequency, known.hz, known.hz * 0.0005) << "finer than a sample";
    EXPECT_NEAR(tones[0].start, 0.1, oneSample);
    EXPECT_NEAR(tones[0].duration, known.seconds, 0.5 / known.hz + oneSample);
}

INSTANTIATE_TEST_SUITE_P(Pitches, SteadyTone,
                         ::testing::Values(KnownTone{254.0, 0.125, 0.5},   // the doorbell's lowest note
                                           KnownTone{1386.0, 0.25, 0.5},   // and its highest
                                           KnownTone{440.0, 1.0, 0.5},     // a long one
                                           KnownTone{1234.5, 0.5, 0.5},    // a period of 35.72 samples
                                           KnownTone{3000.0, 0.1, 0.5},    // under 15 samples a period
                                           KnownTone{100.0, 0.2, 0.5},     // 441 samples a period
                                           KnownTone{600.0, 0.3, 0.25}));  // uneven halves

TEST(ToneDetector, ATuneWithRestsGivesItsNotesAndTheGapsBetween) {
    const auto tones =
        Detect(PinSignal().Rest(0.05).Tone(523.25, 0.25).Rest(0.125).Tone(659.26, 0.5).Tone(392.0, 0.375).Samples());
    ASSERT_EQ(tones.size(), 3u);
    const double starts[] = {0.05, 0.425, 0.925};
    const double durations[] = {0.25, 0.5, 0.375};
    const double pitches[] = {523.25, 659.26, 392.0};
    for (std::size_t i = 0; i < tones.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(tones[i].start, starts[i], 0.5 / pitches[i] + oneSample);
        EXPECT_NEAR(tones[i].duration, durations[i], 0.5 / pitches[i] + oneSample);
        EXPECT_NEAR(tones[i].frequency, pitches[i], pitches[i] * 0.001);
    }
    EXPECT_LE(tones[1].start + tones[1].duration, tones[2].start + 1e-12) << "tones do not overlap";
}

// Each tone starts with a toggle wherever the last one left the pin, as
// the doorbell starts each note of its table.
TEST(ToneDetector, EachToneStartsAtItsFirstEdge) {
    struct Case {
        const char* name;
        PinSignal signal;
        std::vector<double> starts;
        double slack = 1.01 * oneSample;
    };
    const double third = 1 / 646.8 / 3;  // a third of a period into the tone
    const Case cases[] = {
        {"after a rest, the first half short", PinSignal().Rest(0.1).Tone(646.8, 0.3, 0.5, 3).Rest(0.1), {0.1}},
        {"the same pitch started again",
         PinSignal().Rest(0.1).Tone(646.8, 0.1 + third).Tone(646.8, 0.3).Rest(0.1),
         {0.1, 0.2 + third}},
        {"a lower one", PinSignal().Rest(0.1).Tone(646.8, 0.1 + third).Tone(382.0, 0.3).Rest(0.1), {0.1, 0.2 + third}},
        {"a higher one",
         PinSignal().Rest(0.1).Tone(382.0, 0.1 + third).Tone(1386.0, 0.3).Rest(0.1),
         {0.1, 0.2 + third}},
        // The old tone's last edge is the new one's first: it is told only
        // by the edge after it.
        {"a higher one where the old was due to toggle",
         PinSignal().Rest(0.1).Tone(500, 0.1).Tone(600, 0.3).Rest(0.1),
         {0.1, 0.2},
         0.5 / 600 + oneSample},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tones = Detect(c.signal.Samples());
        ASSERT_EQ(tones.size(), c.starts.size());
        for (std::size_t i = 0; i < tones.size(); ++i) EXPECT_NEAR(tones[i].start, c.starts[i], c.slack) << i;
        for (std::size_t i = 1; i < tones.size(); ++i) {
            EXPECT_NEAR(tones[i - 1].start + tones[i - 1].duration, tones[i].start, 1e-9) << "no gap, no overlap";
        }
    }
}

TEST(ToneDetector, NeighbouringSemitonesAtTheTopAreTwoTones) {
    // Under 2 samples apart a period: the change of period must end the tone.
    const auto tones = Detect(PinSignal().Tone(1396.9, 0.2).Tone(1480.0, 0.2).Rest(0.1).Samples());
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_NEAR(tones[0].frequency, 1396.9, 1.5);
    EXPECT_NEAR(tones[1].frequency, 1480.0, 1.5);
}

TEST(ToneDetector, ATwentyMillisecondToneIsTheShortest) {
    EXPECT_TRUE(Detect(PinSignal().Tone(1000, 0.018).Rest(0.1).Samples()).empty());
    EXPECT_EQ(Detect(PinSignal().Tone(1000, 0.022).Rest(0.1).Samples()).size(), 1u);
}

TEST(ToneDetector, AToneEndsWhenThePinStopsMovingWhicheverLevelItStaysAt) {
    for (const bool low : {false, true}) {
        PinSignal signal;
        signal.Tone(500, 0.3);
        low ? signal.HoldLow(0.5) : signal.Rest(0.5);
        const auto tones = Detect(signal.Samples());
        ASSERT_EQ(tones.size(), 1u) << low;
        EXPECT_NEAR(tones[0].duration, 0.3, 0.001 + oneSample) << low;
    }
}

TEST(ToneDetector, AGlissandoAndNoiseAreNoTones) {
    // Two octaves in 0.3 s: more than a semitone every 20 ms.
    EXPECT_TRUE(Detect(PinSignal().Glide(400, 1600, 0.3).Rest(0.1).Samples()).empty());
    EXPECT_TRUE(Detect(PinSignal().Glide(1600, 400, 0.3).Rest(0.1).Samples()).empty());
    EXPECT_TRUE(Detect(PinSignal().Noise(2.0, 5, 60).Rest(0.1).Samples()).empty());
    EXPECT_TRUE(Detect(PinSignal().Noise(2.0, 10, 100).Rest(0.1).Samples()).empty());
}

TEST(ToneDetector, ASlowGlideIsHeardAsShortTonesClimbing) {
    // Half a semitone in 0.1 s: each tone ends once the pitch has moved
    // beyond the tolerance of its average.
    const auto tones = Detect(PinSignal().Glide(400, 800, 2.0).Rest(0.1).Samples());
    ASSERT_GE(tones.size(), 10u);
    for (std::size_t i = 0; i < tones.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(tones[i].duration, 0.15);
        const double midway = tones[i].start + tones[i].duration / 2;
        EXPECT_NEAR(tones[i].frequency, 400 * std::pow(2, midway / 2.0), 400 * std::pow(2, midway / 2.0) * 0.01);
        if (i > 0) {
            EXPECT_GT(tones[i].frequency, tones[i - 1].frequency);
        }
    }
}

TEST(ToneDetector, HowTheStreamIsCutDoesNotMatter) {
    const auto samples = PinSignal().Rest(0.01).Tone(700, 0.2).Tone(350, 0.2).Rest(0.05).Tone(900, 0.1).Samples();
    const auto bySlice = Detect(samples);
    ASSERT_EQ(bySlice.size(), 3u);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{37}, samples.size()}) {
        const auto other = Detect(samples, chunk);
        ASSERT_EQ(other.size(), bySlice.size()) << chunk;
        for (std::size_t i = 0; i < other.size(); ++i) {
            EXPECT_EQ(other[i].start, bySlice[i].start) << chunk;
            EXPECT_EQ(other[i].duration, bySlice[i].duration) << chunk;
            EXPECT_EQ(other[i].frequency, bySlice[i].frequency) << chunk;
        }
    }
}

TEST(ToneDetector, SoundingShowsTheToneOnceItHasLastedTwentyMilliseconds) {
    const auto samples = PinSignal().Tone(800, 0.1).Rest(0.1).Samples();
    int ended = 0;
    ToneDetector detector([&](const DetectedTone&) { ++ended; });
    std::size_t fed = 0;
    const auto feedUntil = [&](double seconds) {
        const auto until = static_cast<std::size_t>(seconds * rate);
        detector.Feed(std::span(samples).subspan(fed, until - fed));
        fed = until;
    };
    feedUntil(0.015);
    EXPECT_FALSE(detector.Sounding());
    feedUntil(0.05);
    ASSERT_TRUE(detector.Sounding());
    EXPECT_NEAR(detector.Sounding()->frequency, 800, 1);
    EXPECT_NEAR(detector.Sounding()->duration, 0.05, 0.001);
    EXPECT_EQ(ended, 0);
    feedUntil(0.2);
    EXPECT_FALSE(detector.Sounding()) << "20 ms without an edge";
    EXPECT_EQ(ended, 1);
    EXPECT_NEAR(detector.FedSeconds(), 0.2, oneSample);

    detector.Restart();
    EXPECT_EQ(detector.FedSeconds(), 0);
}

TEST(NearestNote, NamesOctaveAndCents) {
    struct Case {
        double hz;
        const char* readout;
        int key;
    };
    const Case cases[] = {
        {440.0, "A4 440.0 Hz +0 ct", 69},
        {261.63, "C4 261.6 Hz +0 ct", 60},
        {659.26 * std::pow(2, 2 / 1200.0), "E5 660.0 Hz +2 ct", 76},
        {466.16, "A#4 466.2 Hz +0 ct", 70},
        {254.0, "B3 254.0 Hz +49 ct", 59},  // middle C on the doorbell, flat
        {1386.0, "F6 1386.0 Hz -14 ct", 89},
        {27.5, "A0 27.5 Hz +0 ct", 21},
        {8.1758, "C-1 8.2 Hz +0 ct", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToneReadout(c.hz), c.readout);
        EXPECT_EQ(NearestNoteTo(c.hz).key, c.key) << c.readout;
    }
}

}  // namespace vardek
