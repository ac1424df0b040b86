#include "host/render/render_coverage.h"

#include <cstdint>
#include <span>

#include "core/instruction_counts.h"
#include "host/debugger/coverage_file.h"
#include "host/debugger/profile_file.h"

namespace vardek {

namespace {

debug_info::DebugInfo DebugInfoFor(const FirmwareImage& image) {
    if (image.source.empty())
        throw RenderError("Coverage and the profile need a firmware image with its SDCC debug file beside it.");
    try {
        return debug_info::ReadDebugFile(debug_info::DebugFilePathFor(image.source));
    } catch (const debug_info::DebugFileError& error) {
        throw RenderError(error.what());
    }
}

void WriteAll(ReplacingFile& file, const std::string& text) {
    file.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    file.Complete();
}

}  // namespace

CountsWatch::CountsWatch(const FirmwareImage& image, const CountedOutputs& outputs, RenderWatcher* next)
    : info_(DebugInfoFor(image)), image_(image.source), next_(next) {
    for (const auto& target : {outputs.coverage, outputs.profile})
        if (target) RefuseCoverageOverInputs(*target, image.source);
    if (outputs.coverage) coverage_.emplace(*outputs.coverage, coverageFileKind);
    if (outputs.profile) profile_.emplace(*outputs.profile, profileFileKind);
    StartCounting();
}

CountsWatch::~CountsWatch() { StopCounting(); }

void CountsWatch::Slice(SliceSamples samples) {
    if (next_) next_->Slice(samples);
}

void CountsWatch::Finish() {
    if (next_) next_->Finish();
    StopCounting();
    if (coverage_) WriteAll(*coverage_, ImageCoverage(info_, image_));
    if (profile_) WriteAll(*profile_, MachineProfileText(info_));
}

void CountsWatch::Commit() {
    if (coverage_) coverage_->Commit();
    if (profile_) profile_->Commit();
}

}  // namespace vardek
