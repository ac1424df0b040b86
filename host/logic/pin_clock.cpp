#include "host/logic/pin_clock.h"

namespace vardek {

namespace {

constexpr double designedStepsPerSecond = 970'200;
constexpr double crystalPeriodsPerCycle = 12;

}  // namespace

double NanosecondsPerClock(MachineModel model, std::uint32_t crystalHz) {
    if (model == MachineModel::Designed) return 1e9 / designedStepsPerSecond;
    return crystalPeriodsPerCycle * 1e9 / crystalHz;
}

}  // namespace vardek
