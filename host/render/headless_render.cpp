#include "host/render/headless_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/machine.h"
#include "host/logic/vcd_file.h"
#include "host/run/machine_run.h"
#include "host/sound/tone_detector.h"
#include "host/render/serial_files.h"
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
// or the render would overwrite the image it runs or the input it reads.
void RefuseSharedFiles(const FirmwareImage& image, const std::filesystem::path& output,
                       const std::optional<std::filesystem::path>& tonesOutput, const SerialFiles& serial,
                       const std::optional<std::filesystem::path>& vcdOutput) {
    struct Output {
        const char* kind;
        std::filesystem::path target;
    };
    std::vector<Output> outputs{{WavWriter::kind, output}};
    if (tonesOutput) outputs.push_back({TonesFile::kind, *tonesOutput});
    if (serial.output) outputs.push_back({SerialOutputFile::kind, *serial.output});
    if (vcdOutput) outputs.push_back({VcdFile::kind, *vcdOutput});
    const auto refuse = [](const Output& file, const std::string& what, const std::filesystem::path& other,
                           const char* after) {
        throw OutputFileError(CannotWriteMessage(file.kind, file.target, what + " \"" + other.string() + "\"" + after));
    };
    for (auto file = outputs.begin(); file != outputs.end(); ++file) {
        if (!image.source.empty() && SameFile(file->target, image.source))
            refuse(*file, "it is the firmware image", image.source, " itself");
        if (serial.input && SameFile(file->target, *serial.input))
            refuse(*file, "it is the serial input file", *serial.input, " itself");
        for (auto earlier = outputs.begin(); earlier != file; ++earlier)
            if (SameFile(file->target, earlier->target))
                refuse(*file, "it is the same file as the " + std::string(earlier->kind), earlier->target, "");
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
    QueueSerialInput(request.serialInput);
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
                 const std::optional<std::filesystem::path>& tonesOutput, const SerialFiles& serial,
                 RenderWatcher* watcher, const std::optional<std::filesystem::path>& vcdOutput) {
    RefuseSharedFiles(image, output, tonesOutput, serial, vcdOutput);
    RenderRequest fed = request;
    if (serial.input) fed.serialInput = ReadSerialInput(*serial.input);
    const std::uint64_t sampleCount = SlicesFor(request.seconds) * samplesPerSlice;
    std::optional<TonesFile> tones;
    if (tonesOutput) tones.emplace(*tonesOutput);
    std::optional<SerialOutputFile> sent;
    if (serial.output) sent.emplace(*serial.output, request.machine.crystalHz);
    std::optional<VcdFile> pins;
    if (vcdOutput) pins.emplace(*vcdOutput, request.machine.model, request.machine.crystalHz);
    WavWriter wav(output, static_cast<std::uint32_t>(sampleCount));
    ToneDetector detector([&](const DetectedTone& tone) { tones->Append(tone); });
    RenderSlices(image, fed, [&](SliceSamples samples) {
        wav.Append(samples);
        if (tones) detector.Feed(samples);
        if (sent) sent->Collect();
        if (pins) pins->Collect();
        if (watcher) watcher->Slice(samples);
    });
    if (watcher) watcher->Finish();
    if (tones) {
        detector.Finish();
        tones->Complete();
    }
    if (sent) sent->Complete();
    if (pins) pins->Complete();
    wav.Complete();
    if (tones) tones->Commit();
    if (sent) sent->Commit();
    if (pins) pins->Commit();
    wav.Commit();
}

}  // namespace vardek
