// A render's coverage: every instruction counted while the render runs,
// and the C lines and functions that ran written as an lcov tracefile with
// the render's other outputs (coverage_file.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/debugger/coverage_file.h"
#include "host/debugger/debug_info.h"
#include "host/files/replacing_file.h"
#include "host/image/firmware_image.h"
#include "host/render/headless_render.h"

namespace vardek {

class CoverageWatch final : public RenderWatcher {
public:
    // Reads the debug file beside `image` (throws RenderError when there is
    // none or it cannot be used) and makes the new file for `target`
    // (OutputFileError), then counts every instruction until Finish.
    // `next` watches the render too, and finishes first.
    CoverageWatch(const FirmwareImage& image, const std::filesystem::path& target, RenderWatcher* next);
    ~CoverageWatch() override;

    void Slice(SliceSamples samples) override;
    // The tracefile on the disk, its target not yet replaced.
    void Finish() override;
    void Commit() { file_.Commit(); }

private:
    debug_info::DebugInfo info_;
    std::filesystem::path image_;
    ReplacingFile file_;
    RenderWatcher* next_;
};

}  // namespace vardek
