#include "tones_file.h"

#include <cstdio>

std::string TonesFileLine(const DetectedTone& tone) {
    char line[96];
    std::snprintf(line, sizeof line, "%.3f %.3f %.1f %s\n", tone.start, tone.duration, tone.frequency,
                  NearestNoteTo(tone.frequency).name.c_str());
    return line;
}

TonesFile::TonesFile(const std::filesystem::path& path) : file_(path, std::ios::binary | std::ios::trunc) {}

void TonesFile::Append(const DetectedTone& tone) { file_ << TonesFileLine(tone); }

bool TonesFile::Finish() {
    file_.flush();
    const bool written = file_.good();
    file_.close();
    return written && !file_.fail();
}
