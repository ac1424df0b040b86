// Recovers the tones and rests a firmware played from the rendered speaker
// samples: a tone is a run of pin edges at a steady period, a rest the
// silence between two runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

struct RecoveredTone {
    double start = 0;      // sample index of the first edge
    double length = 0;     // samples, first edge to one half period after the last
    double frequency = 0;  // Hz, from the mean spacing of the edges
};

inline constexpr double sampleRate = 44100.0;

// The samples of an 8-bit mono WAV file (empty when it cannot be read).
std::vector<std::uint8_t> ReadWavSamples(const std::filesystem::path& file);

// Indices i where samples[i] differs from samples[i - 1].
std::vector<double> EdgePositions(const std::vector<std::uint8_t>& samples);

// The tones in order. Edges on one straight line (constant half period)
// form one tone; a long silence or a change of period ends it; adjacent
// tones of the same pitch with no silence between them are joined.
std::vector<RecoveredTone> RecoverTones(const std::vector<std::uint8_t>& samples);
