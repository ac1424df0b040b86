// What the user set up for each image, remembered in the settings between
// runs: its breakpoints and watches (each with its enabled state), and the
// machine, crystal and bell button it ran on. Opening the image again brings them back.
// The last sixteen images are kept, the one opened longest ago dropping out.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/debugger/debugger.h"
#include "host/run/machine_setup.h"

namespace vardek {

namespace image_sessions {

inline constexpr int capacity = 16;
// Bounds what one image's session adds to the settings file.
inline constexpr std::size_t maxBreakpoints = 256;

struct Session {
    // Numbered 0: a code breakpoint's address, a source one's file and
    // requested line, a watch's data address, and whether it is enabled.
    std::vector<Breakpoint> breakpoints;
    MachineModel model = MachineModel::Designed;
    std::uint32_t crystalHz = defaultCrystalHz;
    BellPin button = BellPin::P1_7;
};

// Remembers, for the image read from `image` (none when built in), the
// debugger's breakpoints and the machine of `setup`, as its newest session.
void Remember(const std::filesystem::path& image, const Debugger& debugger, const MachineSetup& setup);

// The session last remembered for `image`; none when there is none, or what
// the settings hold for it is out of range.
std::optional<Session> Recall(const std::filesystem::path& image);

// Replaces the debugger's breakpoints with the session's, resolved against
// the loaded debug file; why each one that could not be set was refused.
std::vector<std::string> RestoreBreakpoints(Debugger& debugger, const Session& session);

}  // namespace image_sessions

}  // namespace vardek
