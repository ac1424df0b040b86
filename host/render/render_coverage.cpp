#include "host/render/render_coverage.h"

#include <cstdint>
#include <span>

#include "core/instruction_counts.h"

namespace vardek {

namespace {

debug_info::DebugInfo DebugInfoFor(const FirmwareImage& image) {
    if (image.source.empty()) throw RenderError("Coverage needs a firmware image with its SDCC debug file beside it.");
    try {
        return debug_info::ReadDebugFile(debug_info::DebugFilePathFor(image.source));
    } catch (const debug_info::DebugFileError& error) {
        throw RenderError(error.what());
    }
}

// The tracefile must not replace what it is made from.
const std::filesystem::path& Checked(const std::filesystem::path& target, const FirmwareImage& image) {
    RefuseCoverageOverInputs(target, image.source);
    return target;
}

}  // namespace

CoverageWatch::CoverageWatch(const FirmwareImage& image, const std::filesystem::path& target, RenderWatcher* next)
    : info_(DebugInfoFor(image)),
      image_(image.source),
      file_(Checked(target, image), coverageFileKind),
      next_(next) {
    StartCounting();
}

CoverageWatch::~CoverageWatch() { StopCounting(); }

void CoverageWatch::Slice(SliceSamples samples) {
    if (next_) next_->Slice(samples);
}

void CoverageWatch::Finish() {
    if (next_) next_->Finish();
    StopCounting();
    const std::string text = ImageCoverage(info_, image_);
    file_.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    file_.Complete();
}

}  // namespace vardek
