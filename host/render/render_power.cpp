#include "host/render/render_power.h"

#include <algorithm>

#include "core/power.h"
#include "host/power/power_meter.h"

namespace vardek {

namespace {

// The slice from which the button of the render's one press is up.
std::uint64_t ButtonUpSlice(const RenderRequest& request) {
    if (request.presses.empty()) return 0;
    return std::max<std::uint64_t>(SlicesFor(request.presses.front().end), 1);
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
      rest_(ButtonUpSlice(request), currents_) {}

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
