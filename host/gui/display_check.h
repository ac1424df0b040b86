// Whether the window can open at all: Qt ends the process when no platform
// plugin starts, so the reason is found out before the application exists.
#pragma once

#include <optional>
#include <string>

namespace vardek {

// Why none of the platforms that Qt would try can start, as a short clause
// ("DISPLAY is not set"); nothing when one of them can, or when Qt alone
// can tell (offscreen, vnc, framebuffers).
std::optional<std::string> WhyNoDisplay();

}  // namespace vardek
