#include "host/render/render_power.h"

#include <algorithm>

#include "core/power.h"
#include "host/power/power_meter.h"

namespace vardek {

namespace {

// The slices of the render's one press: the first held, and the first
// with the button up again.
RestWatch RingOfThePress(const RenderRequest& request, const SupplyCurrents& currents) {
    if (request.presses.empty()) return RestWatch(0, 0, currents);
    const std::uint64_t down = SlicesFor(request.presses.front().start);
    return RestWatch(down, std::max(SlicesFor(request.presses.front().end), down + 1), currents);
}

bool SpeakerStill(SliceSamples samples) {
    return std::all_of(samples.begin(), samples.end(), [&](std::uint8_t sample) { return sample == samples[0]; });
}

}  // namespace

PowerWatch::PowerWatch(const RenderRequest& request, const PowerRequest& power)
    : power_(power),
      renderSeconds_(request.seconds),
      crystalHz_(request.machine.crystalHz),
      currents_(PartSupplyCurrents(crystalHz_, request.machine.supply)),
      rest_(RingOfThePress(request, currents_)) {}

// The render starts the machine at power-on, where the core's count of
// time in each state starts afresh.
void PowerWatch::Slice(SliceSamples samples) {
    const StateSeconds now = SecondsInStates(TimeInEachState(), crystalHz_);
    rest_.Slice(now - elapsed_, SpeakerStill(samples));
    elapsed_ = now;
}

void PowerWatch::Finish() {
    report_.clear();
    if (power_.report) report_ += PowerReportText(elapsed_, currents_);
    if (!power_.battery) return;
    if (!rest_.Ring()) {
        throw RenderError("The firmware was not back at rest within the " + ThreeSignificantDigits(renderSeconds_) +
                          " s rendered (a second with the button up, the speaker still and the current steady); "
                          "render longer with --seconds.");
    }
    try {
        report_ += BatteryLifeText(*power_.battery, *rest_.Ring()) + "\n";
    } catch (const BatteryError& error) {
        throw RenderError(error.what());
    }
}

}  // namespace vardek
