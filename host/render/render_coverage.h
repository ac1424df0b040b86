// What a render counted: every instruction counted while the render runs,
// and from the counts the C lines and functions that ran as an lcov
// tracefile (coverage_file.h) and the flat profile (profile_file.h),
// written with the render's other outputs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/debugger/debug_info.h"
#include "host/files/replacing_file.h"
#include "host/image/firmware_image.h"
#include "host/render/headless_render.h"

namespace vardek {

struct CountedOutputs {
    std::optional<std::filesystem::path> coverage;
    std::optional<std::filesystem::path> profile;

    bool Wanted() const { return coverage || profile; }
};

class CountsWatch final : public RenderWatcher {
public:
    // Reads the debug file beside `image` (throws RenderError when there is
    // none or it cannot be used) and makes the new files for the outputs
    // (OutputFileError), then counts every instruction until Finish.
    // `next` watches the render too, and finishes first.
    CountsWatch(const FirmwareImage& image, const CountedOutputs& outputs, RenderWatcher* next);
    ~CountsWatch() override;

    void Slice(SliceSamples samples) override;
    // The outputs on the disk, their targets not yet replaced.
    void Finish() override;
    void Commit();

private:
    debug_info::DebugInfo info_;
    std::filesystem::path image_;
    std::optional<ReplacingFile> coverage_;
    std::optional<ReplacingFile> profile_;
    RenderWatcher* next_;
};

}  // namespace vardek
