// Which machine vardek runs the firmware on: the designed one (the
// default) or the AT89C2051 with its crystal and the supply currents of
// its board, and which pin the bell button pulls low. The command line
// and the window's Machine menu set it.
#pragma once

#include <cstdint>
#include <string>

#include "core/machine_state.h"
#include "host/power/supply_current.h"

namespace vardek {

enum class BellPin : std::uint8_t { P1_7, P3_2 };

inline constexpr std::uint32_t defaultCrystalHz = 12'000'000;
// The part's data sheet rates it up to 24 MHz; below 1 kHz a slice of
// 20 ms would not hold a whole machine cycle.
inline constexpr std::uint32_t minCrystalHz = 1'000;
inline constexpr std::uint32_t maxCrystalHz = 24'000'000;

struct MachineSetup {
    MachineModel model = MachineModel::Designed;
    std::uint32_t crystalHz = defaultCrystalHz;  // the part only
    BellPin button = BellPin::P1_7;
    SupplyOverrides supply{};  // the part only
    bool operator==(const MachineSetup&) const = default;
};

// The parts of a setup the user chose for this run (on the command line):
// they win over those an image ran on last time.
struct GivenSetup {
    bool model = false;
    bool crystal = false;
};

// "Designed machine" or "AT89C2051, 11.0592 MHz", for the status bar.
std::string MachineDescription(const MachineSetup& setup);

}  // namespace vardek
