// The AT89C2051's supply current in each of its states, and the charge a
// run of the part draws from its battery.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vardek {

// The part's data sheet (Atmel AT89C2051, DC characteristics) gives the
// greatest supply current with a 12 MHz crystal. These are its figures at
// VCC = 3 V, two alkaline cells: a CMOS part's running and idle currents
// grow with its clock, so they are scaled with the crystal; in power-down
// the oscillator stands still, and so does the current.
inline constexpr double datasheetCrystalHz = 12'000'000;
inline constexpr double datasheetActiveMilliamps = 5.5;
inline constexpr double datasheetIdleMilliamps = 1.0;
inline constexpr double datasheetPowerDownMicroamps = 20;

// The currents --supply-current takes: the largest well above any the part
// draws, the smallest far below, and none zero, so that a battery's life
// stays a number of days.
inline constexpr double minSupplyMilliamps = 0.001;
inline constexpr double maxSupplyMilliamps = 100;
inline constexpr double minPowerDownMicroamps = 0.01;
inline constexpr double maxPowerDownMicroamps = 10'000;

// What the part draws in each state, in mA.
struct SupplyCurrents {
    double running = 0;
    double idle = 0;
    double powerDown = 0;
};

// Currents measured on a board (--supply-current), taken as they stand at
// whatever crystal it runs on, in place of the data sheet's.
struct SupplyOverrides {
    std::optional<double> activeMilliamps;
    std::optional<double> idleMilliamps;
    std::optional<double> powerDownMicroamps;
    bool operator==(const SupplyOverrides&) const = default;
};

// The data sheet's currents scaled to `crystalHz`, with any `overrides`
// in their place.
SupplyCurrents PartSupplyCurrents(std::uint32_t crystalHz, const SupplyOverrides& overrides = {});

// Seconds the part spent in each state.
struct StateSeconds {
    double running = 0;
    double idle = 0;
    double powerDown = 0;
    double Total() const { return running + idle + powerDown; }
};

StateSeconds operator-(const StateSeconds& later, const StateSeconds& earlier);

// The charge drawn over `time`, in mA s.
double ChargeMilliampSeconds(const StateSeconds& time, const SupplyCurrents& currents);
// The charge over the time it took, in mA; 0 for no time.
double AverageMilliamps(const StateSeconds& time, const SupplyCurrents& currents);

// `value` to three significant digits, without the zeros that end a
// fraction: "0.53", "20", "5.5".
std::string ThreeSignificantDigits(double value);
// Three significant digits and the unit: "5.5 mA", "81 µA".
std::string CurrentText(double milliamps);
// "0.53 mAs", "44.3 mAs".
std::string ChargeText(double milliampSeconds);

}  // namespace vardek
