#include "recovered_tones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// No half period of the note table reaches this many samples (the lowest
// note's is 87); a longer silence is a rest.
constexpr double longestHalfPeriod = 200;
// The samples fall every 22 steps, so an edge is seen up to one sample late;
// the firmware's poll adds a fraction of a sample.
constexpr double edgeJitter = 2.0;
constexpr std::size_t fewestEdgesOfATone = 4;

// Least-squares line through the points (i, edge[i]) of one range, from
// running sums so that any range costs O(1).
class EdgeLineFit {
public:
    explicit EdgeLineFit(const std::vector<double>& edges) : edges_(edges)
    {
        sums_.resize(edges.size() + 1);
        for (std::size_t i = 0; i < edges.size(); ++i) {
            const double x = static_cast<double>(i), y = edges[i];
            const Sums& s = sums_[i];
            sums_[i + 1] = {s.x + x, s.y + y, s.xx + x * x, s.xy + x * y, s.yy + y * y};
        }
    }

    struct Line {
        double slope = 0, intercept = 0;
    };

    Line fit(std::size_t begin, std::size_t end) const
    {
        const Sums s = range(begin, end);
        const double n = static_cast<double>(end - begin);
        const double denominator = n * s.xx - s.x * s.x;
        if (denominator == 0)
            return {0, s.y / n};
        const double slope = (n * s.xy - s.x * s.y) / denominator;
        return {slope, (s.y - slope * s.x) / n};
    }

    double squaredError(std::size_t begin, std::size_t end) const
    {
        if (end - begin < 2)
            return 0;
        const Sums s = range(begin, end);
        const Line line = fit(begin, end);
        const double n = static_cast<double>(end - begin);
        return s.yy - 2 * line.slope * s.xy - 2 * line.intercept * s.y + line.slope * line.slope * s.xx +
               2 * line.slope * line.intercept * s.x + n * line.intercept * line.intercept;
    }

    double largestError(std::size_t begin, std::size_t end) const
    {
        const Line line = fit(begin, end);
        double largest = 0;
        for (std::size_t i = begin; i < end; ++i)
            largest = std::max(largest, std::abs(edges_[i] - (line.slope * static_cast<double>(i) + line.intercept)));
        return largest;
    }

private:
    struct Sums {
        double x = 0, y = 0, xx = 0, xy = 0, yy = 0;
    };
    Sums range(std::size_t begin, std::size_t end) const
    {
        const Sums& a = sums_[begin];
        const Sums& b = sums_[end];
        return {b.x - a.x, b.y - a.y, b.xx - a.xx, b.xy - a.xy, b.yy - a.yy};
    }

    const std::vector<double>& edges_;
    std::vector<Sums> sums_;
};

struct EdgeRange {
    std::size_t begin, end;
};

// Splits [begin, end) at the change points of the period until every piece
// lies on one line within the edge jitter.
void SplitAtPeriodChanges(const EdgeLineFit& fit, EdgeRange range, std::vector<EdgeRange>& pieces)
{
    if (range.end - range.begin < 3 || fit.largestError(range.begin, range.end) <= edgeJitter) {
        pieces.push_back(range);
        return;
    }
    std::size_t bestSplit = range.begin + 1;
    double bestError = INFINITY;
    for (std::size_t split = range.begin + 1; split < range.end; ++split) {
        const double error = fit.squaredError(range.begin, split) + fit.squaredError(split, range.end);
        if (error < bestError) {
            bestError = error;
            bestSplit = split;
        }
    }
    SplitAtPeriodChanges(fit, {range.begin, bestSplit}, pieces);
    SplitAtPeriodChanges(fit, {bestSplit, range.end}, pieces);
}

RecoveredTone ToneOf(const std::vector<double>& edges, EdgeRange piece, const EdgeLineFit& fit)
{
    const double halfPeriod = fit.fit(piece.begin, piece.end).slope;
    RecoveredTone tone;
    tone.start = edges[piece.begin];
    tone.length = edges[piece.end - 1] - edges[piece.begin] + halfPeriod;
    tone.frequency = sampleRate / (2 * halfPeriod);
    return tone;
}

bool SamePitch(const RecoveredTone& a, const RecoveredTone& b)
{
    return std::abs(a.frequency - b.frequency) < 0.01 * a.frequency;
}

}  // namespace

std::vector<std::uint8_t> ReadWavSamples(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Walk the RIFF chunks to "data".
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = 0;
        for (int i = 3; i >= 0; --i)
            size = size << 8 | static_cast<std::uint8_t>(bytes[at + 4 + static_cast<std::size_t>(i)]);
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            const std::size_t end = std::min(bytes.size(), at + 8 + size);
            return {bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    bytes.begin() + static_cast<std::ptrdiff_t>(end)};
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

std::vector<double> EdgePositions(const std::vector<std::uint8_t>& samples)
{
    std::vector<double> edges;
    for (std::size_t i = 1; i < samples.size(); ++i)
        if (samples[i] != samples[i - 1])
            edges.push_back(static_cast<double>(i));
    return edges;
}

std::vector<RecoveredTone> RecoverTones(const std::vector<std::uint8_t>& samples)
{
    const std::vector<double> edges = EdgePositions(samples);
    const EdgeLineFit fit(edges);
    std::vector<EdgeRange> pieces;
    for (std::size_t begin = 0; begin < edges.size();) {
        std::size_t end = begin + 1;
        while (end < edges.size() && edges[end] - edges[end - 1] < longestHalfPeriod)
            ++end;
        SplitAtPeriodChanges(fit, {begin, end}, pieces);
        begin = end;
    }
    std::vector<RecoveredTone> tones;
    for (const EdgeRange& piece : pieces) {
        if (piece.end - piece.begin < fewestEdgesOfATone)
            continue;  // a lone edge where the pin was set high for a rest
        const RecoveredTone tone = ToneOf(edges, piece, fit);
        if (!tones.empty() && SamePitch(tones.back(), tone) &&
            tone.start - (tones.back().start + tones.back().length) < longestHalfPeriod) {
            tones.back().length = tone.start + tone.length - tones.back().start;
            continue;
        }
        tones.push_back(tone);
    }
    return tones;
}
