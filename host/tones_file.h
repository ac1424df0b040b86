// The tones a render heard, as text for scripts: one tone a line,
//   START_S DURATION_S FREQ_HZ NOTE
// e.g. "0.500 0.500 510.6 C5": seconds with 3 decimals, the frequency with
// 1, the nearest equal-tempered note. Rests are the gaps between lines.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "tone_detector.h"

std::string TonesFileLine(const DetectedTone& tone);

class TonesFile {
public:
    // Creates (or truncates) the file; IsOpen says whether that worked.
    explicit TonesFile(const std::filesystem::path& path);
    void Append(const DetectedTone& tone);
    // Flushes and closes; false if any write failed.
    bool Finish();
    bool IsOpen() const { return file_.is_open(); }

private:
    std::ofstream file_;
};
