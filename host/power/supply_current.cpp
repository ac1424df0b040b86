#include "host/power/supply_current.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vardek {

namespace {

constexpr double microampsPerMilliamp = 1000;

}  // namespace

std::string ThreeSignificantDigits(double value) {
    if (value == 0 || !std::isfinite(value)) return "0";
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    const int decimals = std::max(0, 2 - magnitude);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string digits(text);
    if (digits.find('.') != std::string::npos) {
        digits.erase(digits.find_last_not_of('0') + 1);
        if (digits.back() == '.') digits.pop_back();
    }
    return digits;
}

SupplyCurrents PartSupplyCurrents(std::uint32_t crystalHz, const SupplyOverrides& overrides) {
    const double scale = crystalHz / datasheetCrystalHz;
    return {
        .running = overrides.activeMilliamps.value_or(datasheetActiveMilliamps * scale),
        .idle = overrides.idleMilliamps.value_or(datasheetIdleMilliamps * scale),
        .powerDown = overrides.powerDownMicroamps.value_or(datasheetPowerDownMicroamps) / microampsPerMilliamp,
    };
}

StateSeconds operator-(const StateSeconds& later, const StateSeconds& earlier) {
    return {later.running - earlier.running, later.idle - earlier.idle, later.powerDown - earlier.powerDown};
}

double ChargeMilliampSeconds(const StateSeconds& time, const SupplyCurrents& currents) {
    return time.running * currents.running + time.idle * currents.idle + time.powerDown * currents.powerDown;
}

double AverageMilliamps(const StateSeconds& time, const SupplyCurrents& currents) {
    const double seconds = time.Total();
    return seconds > 0 ? ChargeMilliampSeconds(time, currents) / seconds : 0;
}

std::string CurrentText(double milliamps) {
    if (milliamps >= 1) return ThreeSignificantDigits(milliamps) + " mA";
    return ThreeSignificantDigits(milliamps * microampsPerMilliamp) + " \u00b5A";
}

std::string ChargeText(double milliampSeconds) { return ThreeSignificantDigits(milliampSeconds) + " mAs"; }

}  // namespace vardek
