/*
 * Finds out whether any display platform Qt would try can be reached, by looking at the
 * environment and probing the display itself. WhyNoDisplay takes the platforms in order and stops
 * at the first that has nothing against it; otherwise it joins the reasons of them all.
 */
#include "host/gui/display_check.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

namespace vardek {

namespace {

// An unset variable and an empty one look the same to callers.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// QT_QPA_PLATFORM's list ("wayland;xcb", each name maybe followed by
// ":options"); without it, Wayland first in a Wayland session, then X11.
std::vector<std::string> PlatformsQtTries() {
    std::string list = Environment("QT_QPA_PLATFORM");
    if (list.empty()) list = Environment("XDG_SESSION_TYPE") == "wayland" ? "wayland;xcb" : "xcb";
    std::vector<std::string> names;
    for (std::string_view rest = list; !rest.empty();) {
        const std::string_view entry = rest.substr(0, rest.find(';'));
        // The cut is limited because the last entry has no semicolon: in "wayland;xcb" the first
        // pass removes 7 + 1 characters, the second min(3, 4) = 3.
        rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
        if (!entry.empty()) names.emplace_back(entry.substr(0, entry.find(':')));
    }
    return names;
}

std::optional<std::string> WhyNoX11Display() {
    const std::string display = Environment("DISPLAY");
    if (display.empty()) return "DISPLAY is not set";
    Display* connection = XOpenDisplay(nullptr);
    if (!connection) return "cannot connect to the X display " + display;
    XCloseDisplay(connection);
    return std::nullopt;
}

// A compositor listens on a socket; without it the Wayland plugin cannot start.
std::optional<std::string> WhyNoWaylandDisplay() {
    std::filesystem::path socket = Environment("WAYLAND_DISPLAY");
    if (socket.empty()) socket = "wayland-0";
    if (socket.is_relative()) {
        const std::string runtime = Environment("XDG_RUNTIME_DIR");
        if (runtime.empty()) return "XDG_RUNTIME_DIR is not set, so there is no Wayland display";
        socket = runtime / socket;
    }
    // With an error_code, exists() reports false instead of throwing when the path cannot be
    // examined.
    std::error_code error;
    if (!std::filesystem::exists(socket, error)) return "no Wayland display at " + socket.string();
    return std::nullopt;
}

}  // namespace

std::optional<std::string> WhyNoDisplay() {
    std::string reasons;
    for (const std::string& platform : PlatformsQtTries()) {
        std::optional<std::string> reason;
        if (platform == "xcb") {
            reason = WhyNoX11Display();
        } else if (platform.starts_with("wayland")) {
            reason = WhyNoWaylandDisplay();
        }
        // A platform with no check of its own also arrives here without a reason, so
        // "offscreen;xcb" returns nothing before X is tried.
        if (!reason) return std::nullopt;
        reasons += (reasons.empty() ? "" : ", and ") + *reason;
    }
    if (reasons.empty()) return std::nullopt;  // an empty list: Qt's own default
    return reasons;
}

}  // namespace vardek
