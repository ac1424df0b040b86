#include "host/power/power_meter.h"

#include "host/text/seconds_text.h"

namespace vardek {

namespace {

constexpr double crystalPeriodsPerCycle = 12;

std::string Seconds(double seconds) { return SecondsText(seconds) + " s"; }

}  // namespace

StateSeconds SecondsInStates(const TimeInStates& cycles, std::uint32_t crystalHz) {
    const double secondsPerCycle = crystalPeriodsPerCycle / crystalHz;
    return {
        .running = static_cast<double>(cycles.running) * secondsPerCycle,
        .idle = static_cast<double>(cycles.idle) * secondsPerCycle,
        .powerDown = static_cast<double>(cycles.powerDown) * secondsPerCycle,
    };
}

PowerState LongestState(const StateSeconds& time) {
    if (time.idle > time.running && time.idle >= time.powerDown) return PowerState::Idle;
    if (time.powerDown > time.running && time.powerDown > time.idle) return PowerState::PowerDown;
    return PowerState::Running;
}

std::string PowerReportText(const StateSeconds& time, const SupplyCurrents& currents) {
    return std::string(PowerStateName(PowerState::Running)) + " " + Seconds(time.running) + ", " +
           PowerStateName(PowerState::Idle) + " " + Seconds(time.idle) + ", " +
           PowerStateName(PowerState::PowerDown) + " " + Seconds(time.powerDown) + "\n" + "charge " +
           ChargeText(ChargeMilliampSeconds(time, currents)) + " over " + Seconds(time.Total()) + ", average " +
           CurrentText(AverageMilliamps(time, currents)) + "\n";
}

void ChargeCounter::Count(const TimeInStates& now, std::uint32_t crystalHz, const SupplyCurrents& currents) {
    if (now.running < counted_.running || now.idle < counted_.idle || now.powerDown < counted_.powerDown) {
        *this = {};
    }
    const TimeInStates since{now.running - counted_.running, now.idle - counted_.idle,
                             now.powerDown - counted_.powerDown};
    const StateSeconds time = SecondsInStates(since, crystalHz);
    milliampSeconds_ += ChargeMilliampSeconds(time, currents);
    seconds_ += time.Total();
    counted_ = now;
}

}  // namespace vardek
