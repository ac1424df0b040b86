// Which machine vardek runs the firmware on: the designed one (the
// default) or the AT89C2051 with its crystal, and which pin the bell
// button pulls low; on the part also what its RAM holds at power-on, what
// the world outside does to its pins and the supply currents of its board.
// The command line and the window's Machine menu set it.
#pragma once

#include <cstdint>
#include <string>

#include "core/machine_state.h"
#include "core/power.h"
#include "host/power/supply_current.h"
#include "host/run/stimulus.h"

namespace vardek {

// Rst wires the button to the part's reset pin: held, the chip is in reset;
// let go, it starts again with its RAM kept.
enum class BellPin : std::uint8_t { P1_7, P3_2, Rst };

inline constexpr std::uint32_t defaultCrystalHz = 12'000'000;
// The part's data sheet rates it up to 24 MHz; below 1 kHz a slice of
// 20 ms would not hold a whole machine cycle.
inline constexpr std::uint32_t minCrystalHz = 1'000;
inline constexpr std::uint32_t maxCrystalHz = 24'000'000;

inline bool operator==(const PowerOnFill& a, const PowerOnFill& b) { return a.kind == b.kind && a.seed == b.seed; }

struct MachineSetup {
    MachineModel model = MachineModel::Designed;
    std::uint32_t crystalHz = defaultCrystalHz;  // the part only
    BellPin button = BellPin::P1_7;              // Rst on the part only
    PowerOnFill powerOnRam{};                    // the part only: at every power-on
    SharedStimulus stimulus{};                   // the part only: played from every power-on
    SupplyOverrides supply{};                    // the part only
    bool operator==(const MachineSetup&) const = default;
};

// The parts of a setup the user chose for this run (on the command line):
// they win over those an image ran on last time.
struct GivenSetup {
    bool model = false;
    bool crystal = false;
    bool button = false;
};

// "Designed machine" or "AT89C2051, 11.0592 MHz", for the status bar.
std::string MachineDescription(const MachineSetup& setup);

}  // namespace vardek
