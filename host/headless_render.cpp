#include "headless_render.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "machine.h"
#include "register_display.h"
#include "tone_detector.h"
#include "tones_file.h"
#include "wav_file.h"

namespace {

constexpr double slicesPerSecond = 50;
// Times given in seconds land on a slice boundary despite binary rounding
// (0.1 s is slice 5, not 6).
constexpr double boundaryTolerance = 1e-9;

// The first slice that starts at or after `seconds`.
std::uint64_t FirstSliceFrom(double seconds) {
    return seconds <= 0 ? 0 : static_cast<std::uint64_t>(std::ceil(seconds * slicesPerSecond - boundaryTolerance));
}

struct ButtonEvent {
    std::uint64_t slice;  // applied before this slice runs
    bool press;
};

// Key messages in the order they are applied. A press whose release comes
// before the same slice is never seen by the firmware and is left out; at one
// slice a release goes before a press, so back-to-back presses stay held.
std::vector<ButtonEvent> ButtonEvents(const std::vector<ButtonPress>& presses) {
    std::vector<ButtonEvent> events;
    for (const ButtonPress& press : presses) {
        const std::uint64_t down = FirstSliceFrom(press.start);
        const std::uint64_t up = FirstSliceFrom(press.end);
        if (up <= down) continue;
        events.push_back({down, true});
        events.push_back({up, false});
    }
    std::stable_sort(events.begin(), events.end(), [](const ButtonEvent& a, const ButtonEvent& b) {
        return a.slice != b.slice ? a.slice < b.slice : (!a.press && b.press);
    });
    return events;
}

}  // namespace

std::uint64_t SlicesFor(double seconds) { return FirstSliceFrom(seconds); }

void RenderSlices(const FirmwareImage& image, const RenderRequest& request,
                  const std::function<void(SliceSamples)>& consume) {
    StartMachine(image.bytes);
    const std::vector<ButtonEvent> events = ButtonEvents(request.presses);
    auto nextEvent = events.begin();
    std::array<std::uint8_t, samplesPerSlice> samples{};
    const std::uint64_t slices = SlicesFor(request.seconds);
    for (std::uint64_t slice = 0; slice < slices; ++slice) {
        for (; nextEvent != events.end() && nextEvent->slice <= slice; ++nextEvent) {
            nextEvent->press ? PressButton() : ReleaseButton();
        }
        StepSlice(samples);
        consume(samples);
    }
}

namespace {

RenderError CannotWrite(const char* kind, const std::filesystem::path& file) {
    const int reason = errno ? errno : EIO;
    return RenderError("Cannot write the " + std::string(kind) + " \"" + file.string() +
                       "\": " + std::strerror(reason) + ".");
}

}  // namespace

void RenderToWav(const FirmwareImage& image, const RenderRequest& request, const std::filesystem::path& output,
                 const std::optional<std::filesystem::path>& tonesOutput) {
    const std::uint64_t sampleCount = SlicesFor(request.seconds) * samplesPerSlice;
    if (sampleCount > std::numeric_limits<std::uint32_t>::max() - wavHeaderBytes) {
        throw RenderError("A render of " + std::to_string(request.seconds) + " seconds is too long for a WAV file.");
    }
    errno = 0;
    std::optional<TonesFile> tones;
    if (tonesOutput) {
        tones.emplace(*tonesOutput);
        if (!tones->IsOpen()) throw CannotWrite("tones file", *tonesOutput);
    }
    WavWriter wav(output, static_cast<std::uint32_t>(sampleCount));
    if (!wav.IsOpen()) throw CannotWrite("WAV file", output);
    ToneDetector detector([&](const DetectedTone& tone) { tones->Append(tone); });
    RenderSlices(image, request, [&](SliceSamples samples) {
        wav.Append(samples);
        if (tones) detector.Feed(samples);
    });
    detector.Finish();
    const auto removeOutputs = [&] {
        std::error_code ignored;
        std::filesystem::remove(output, ignored);
        if (tonesOutput) std::filesystem::remove(*tonesOutput, ignored);
    };
    if (!wav.Finish()) {
        const RenderError error = CannotWrite("WAV file", output);
        removeOutputs();
        throw error;
    }
    if (tones && !tones->Finish()) {
        const RenderError error = CannotWrite("tones file", *tonesOutput);
        removeOutputs();
        throw error;
    }
}
