// A render's --power report and --battery figure on the AT89C2051: the
// time the part spent in each state and the charge it drew, and the life of
// a battery from one ring and the rest after it (see rest_watch.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/power/battery_life.h"
#include "host/power/rest_watch.h"
#include "host/power/supply_current.h"
#include "host/render/headless_render.h"

namespace vardek {

struct PowerRequest {
    bool report = false;                // --power
    std::optional<BatteryUse> battery;  // --battery, --rings-per-day
    bool Wanted() const { return report || battery.has_value(); }
};

// The press a --battery render rings with unless it is given one: a second
// after power-on, when the firmware has started and gone to rest, as it
// has when someone comes to the door.
inline constexpr ButtonPress batteryPress{1, 1.2};

class PowerWatch final : public RenderWatcher {
public:
    // For `request`, which with --battery holds one press: the ring's.
    PowerWatch(const RenderRequest& request, const PowerRequest& power);

    void Slice(SliceSamples samples) override;
    // Throws RenderError when --battery found no rest, or rings that do
    // not fit in a day.
    void Finish() override;

    // The lines to print once the render is written.
    const std::string& Report() const { return report_; }

private:
    PowerRequest power_;
    double renderSeconds_;
    std::uint32_t crystalHz_;
    SupplyCurrents currents_;
    StateSeconds elapsed_;
    RestWatch rest_;
    std::string report_;
};

}  // namespace vardek
