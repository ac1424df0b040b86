// The tones a render heard, as text for scripts: one tone a line,
//   START_S DURATION_S FREQ_HZ NOTE
// e.g. "0.500 0.500 510.6 C5": seconds with 3 decimals, the frequency with
// 1, the nearest equal-tempered note. Rests are the gaps between lines.
#pragma once

#include <filesystem>
#include <string>

#include "host/files/replacing_file.h"
#include "host/sound/tone_detector.h"

namespace vardek {

std::string TonesFileLine(const DetectedTone& tone);

class TonesFile {
public:
    // The file replaces `path` only when Commit succeeds; errors are
    // OutputFileError naming the "tones file" (see ReplacingFile).
    explicit TonesFile(const std::filesystem::path& path) : file_(path, kind) {}
    void Append(const DetectedTone& tone);
    // The whole file on the disk, the target not yet replaced.
    void Complete() { file_.Complete(); }
    void Commit() { file_.Commit(); }

    static constexpr char kind[] = "tones file";  // as messages name it

private:
    ReplacingFile file_;
};

}  // namespace vardek
