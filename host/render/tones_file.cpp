#include "host/render/tones_file.h"

#include <cstdio>
#include <span>

namespace vardek {

std::string TonesFileLine(const DetectedTone& tone) {
    char line[96];
    std::snprintf(line, sizeof line, "%.3f %.3f %.1f %s\n", tone.start, tone.duration, tone.frequency,
                  NearestNoteTo(tone.frequency).name.c_str());
    return line;
}

void TonesFile::Append(const DetectedTone& tone) {
    const std::string line = TonesFileLine(tone);
    file_.Write(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
}

}  // namespace vardek
