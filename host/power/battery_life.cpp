#include "host/power/battery_life.h"

#include <cmath>
#include <cstdio>

#include "host/power/supply_current.h"
#include "host/text/count_text.h"

namespace vardek {

namespace {

constexpr double secondsPerDay = 86'400;
constexpr double secondsPerHour = 3'600;

// The capacity as it was given: 2500, 1.5.
std::string CapacityText(double milliampHours) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", milliampHours);
    return text;
}

}  // namespace

double BatteryLifeDays(const BatteryUse& use, const RingMeasure& ring) {
    const double ringingSeconds = use.ringsPerDay * ring.ringSeconds;
    if (ringingSeconds > secondsPerDay) {
        throw BatteryError(CountText(use.ringsPerDay) + " rings of " + ThreeSignificantDigits(ring.ringSeconds) +
                           " s each do not fit in a day.");
    }
    const double chargePerDay =
        ring.restingMilliamps * (secondsPerDay - ringingSeconds) + use.ringsPerDay * ring.ringMilliampSeconds;
    return use.capacityMilliampHours * secondsPerHour / chargePerDay;
}

std::string BatteryLifeText(const BatteryUse& use, const RingMeasure& ring) {
    const double days = BatteryLifeDays(use, ring);
    const std::string life =
        days < 1 ? "less than a day" : CountText(static_cast<std::uint64_t>(std::floor(days))) + (days < 2 ? " day" : " days");
    return CapacityText(use.capacityMilliampHours) + " mAh at " + CountText(use.ringsPerDay) +
           (use.ringsPerDay == 1 ? " ring" : " rings") + " a day: " + life + "; resting " +
           CurrentText(ring.restingMilliamps) + " in " + PowerStateName(ring.restingState) + ", " +
           ChargeText(ring.ringMilliampSeconds) + " a ring";
}

}  // namespace vardek
