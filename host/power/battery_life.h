// How long a battery lasts a doorbell: the charge of one ring and the
// current the part draws at rest between rings, against the battery's
// capacity.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/power.h"

namespace vardek {

inline constexpr double maxBatteryMilliampHours = 1'000'000;
inline constexpr std::uint32_t maxRingsPerDay = 100'000;

// The battery and how often the bell rings (--battery, --rings-per-day).
struct BatteryUse {
    double capacityMilliampHours = 0;
    std::uint32_t ringsPerDay = 0;
};

// One ring as a render measured it: from the press at 0 s until the
// firmware was back at rest, and the rest after it.
struct RingMeasure {
    double ringSeconds = 0;
    double ringMilliampSeconds = 0;
    double restingMilliamps = 0;
    PowerState restingState = PowerState::Running;  // where the rest spent most of its time
};

class BatteryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A day holds `use.ringsPerDay` rings and rests for the rest of it. Throws
// BatteryError when the rings alone take longer than a day.
double BatteryLifeDays(const BatteryUse& use, const RingMeasure& ring);

// "2500 mAh at 10 rings a day: 1,210 days; resting 81 µA in power-down,
// 0.53 mAs a ring", the days rounded down.
std::string BatteryLifeText(const BatteryUse& use, const RingMeasure& ring);

}  // namespace vardek
