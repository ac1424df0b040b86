#include "host/text/seconds_text.h"

#include <cstdio>

namespace vardek {

std::string SecondsText(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

}  // namespace vardek
