#include "host/render/headless_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/machine.h"
#include "host/run/machine_run.h"
#include "host/sound/tone_detector.h"
#include "host/render/tones_file.h"
#include "host/render/wav_file.h"

namespace vardek {

namespace {

constexpr double slicesPerSecond = 50;
// Times given in seconds land on a slice boundary despite binary rounding
// (0.1 s is slice 5, not 6).
constexpr double boundaryTolerance = 1e-9;

// The first slice that starts at or after `seconds`. Checked first: a time
// that does not fit the slice count must not be converted.
std::uint64_t FirstSliceFrom(double seconds) {
    if (!(seconds >= 0 && seconds <= maxRenderSeconds)) {
        throw RenderError("Render times must lie between 0 and 86400 seconds.");
    }
    return static_cast<std::uint64_t>(std::ceil(std::max(0.0, seconds * slicesPerSecond - boundaryTolerance)));
}

// The slices from `down` up to but not including `up`.
struct HeldSlices {
    std::uint64_t down;
    std::uint64_t up;
};

// The slices in which some press holds the button, as separate spans in
// order: overlapping and touching presses join into one. A press released
// before the next slice starts is held through that slice, as a key tapped
// in the window is, so the firmware sees every press.
std::vector<HeldSlices> HeldSpans(const std::vector<ButtonPress>& presses) {
    std::vector<HeldSlices> spans;
    for (const ButtonPress& press : presses) {
        const std::uint64_t down = FirstSliceFrom(press.start);
        spans.push_back({down, std::max(FirstSliceFrom(press.end), down + 1)});
    }
    std::sort(spans.begin(), spans.end(), [](const HeldSlices& a, const HeldSlices& b) { return a.down < b.down; });
    std::vector<HeldSlices> joined;
    for (const HeldSlices& span : spans) {
        if (!joined.empty() && span.down <= joined.back().up) {
            joined.back().up = std::max(joined.back().up, span.up);
        } else {
            joined.push_back(span);
        }
    }
    return joined;
}

// One file under two names would end up holding only one of its outputs,
// or the render would overwrite the image it runs.
void RefuseSharedFiles(const FirmwareImage& image, const std::filesystem::path& output,
                       const std::optional<std::filesystem::path>& tonesOutput) {
    const auto refuseImage = [&](const char* kind, const std::filesystem::path& target) {
        if (!image.source.empty() && SameFile(target, image.source)) {
            throw OutputFileError(
                CannotWriteMessage(kind, target, "it is the firmware image \"" + image.source.string() + "\" itself"));
        }
    };
    refuseImage(WavWriter::kind, output);
    if (!tonesOutput) return;
    refuseImage(TonesFile::kind, *tonesOutput);
    if (SameFile(*tonesOutput, output)) {
        throw OutputFileError(CannotWriteMessage(TonesFile::kind, *tonesOutput,
                                                 "it is the same file as the WAV file \"" + output.string() + "\""));
    }
}

}  // namespace

std::uint64_t SlicesFor(double seconds) { return FirstSliceFrom(seconds); }

void RenderSlices(const FirmwareImage& image, const RenderRequest& request,
                  const std::function<void(SliceSamples)>& consume) {
    const std::uint64_t slices = SlicesFor(request.seconds);
    const std::vector<HeldSlices> held = HeldSpans(request.presses);
    MachineRun run;
    run.Start(image.bytes, request.machine);
    auto nextSpan = held.begin();
    std::array<std::uint8_t, samplesPerSlice> samples{};
    for (std::uint64_t slice = 0; slice < slices; ++slice) {
        if (nextSpan != held.end() && slice == nextSpan->down) run.PressButton();
        if (nextSpan != held.end() && slice == nextSpan->up) {
            run.ReleaseButton();
            ++nextSpan;
        }
        run.StepSlice(samples);
        consume(samples);
    }
}

// 86,400 s of whole slices fit the WAV header's 32-bit sizes, and their
// sample count is even, so the data chunk needs no pad byte.
static_assert(maxRenderSeconds * slicesPerSecond * samplesPerSlice + wavHeaderBytes <=
              std::numeric_limits<std::uint32_t>::max());
static_assert(samplesPerSlice % 2 == 0);

// The tones file is opened first: one that cannot be made stops the render
// before anything is written.
void RenderToWav(const FirmwareImage& image, const RenderRequest& request, const std::filesystem::path& output,
                 const std::optional<std::filesystem::path>& tonesOutput) {
    RefuseSharedFiles(image, output, tonesOutput);
    const std::uint64_t sampleCount = SlicesFor(request.seconds) * samplesPerSlice;
    std::optional<TonesFile> tones;
    if (tonesOutput) tones.emplace(*tonesOutput);
    WavWriter wav(output, static_cast<std::uint32_t>(sampleCount));
    ToneDetector detector([&](const DetectedTone& tone) { tones->Append(tone); });
    RenderSlices(image, request, [&](SliceSamples samples) {
        wav.Append(samples);
        if (tones) detector.Feed(samples);
    });
    if (tones) {
        detector.Finish();
        tones->Complete();
    }
    wav.Complete();
    if (tones) tones->Commit();
    wav.Commit();
}

}  // namespace vardek
