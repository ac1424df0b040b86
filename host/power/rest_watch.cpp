#include "host/power/rest_watch.h"

#include <cmath>

#include "host/power/power_meter.h"

namespace vardek {

namespace {

StateSeconds& operator+=(StateSeconds& sum, const StateSeconds& more) {
    sum = {sum.running + more.running, sum.idle + more.idle, sum.powerDown + more.powerDown};
    return sum;
}

}  // namespace

bool RestWatch::Settled(double charge) const {
    return std::fabs(charge - firstRestCharge_) <= settledShare * firstRestCharge_;
}

void RestWatch::Slice(const StateSeconds& slice, bool speakerStill) {
    const std::uint64_t index = slices_++;
    if (ring_ || index < pressSlice_) return;
    const StateSeconds before = sincePress_;
    sincePress_ += slice;
    if (index < buttonUpSlice_ || !speakerStill) {
        restSlicesSoFar_ = 0;
        return;
    }
    const double charge = ChargeMilliampSeconds(slice, currents_);
    if (restSlicesSoFar_ > 0 && !Settled(charge)) restSlicesSoFar_ = 0;
    if (restSlicesSoFar_ == 0) {
        restStart_ = before;
        restTime_ = {};
        firstRestCharge_ = charge;
    }
    restTime_ += slice;
    if (++restSlicesSoFar_ < restSlices) return;
    ring_ = RingMeasure{
        .ringSeconds = restStart_.Total(),
        .ringMilliampSeconds = ChargeMilliampSeconds(restStart_, currents_),
        .restingMilliamps = AverageMilliamps(restTime_, currents_),
        .restingState = LongestState(restTime_),
    };
}

}  // namespace vardek
