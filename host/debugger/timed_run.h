// Runs of the firmware measured in emulated time, with an ear on its
// speaker: what a firmware test script's run-for and expect tone need. The
// debugger steps by instructions; the front end that owns the machine knows
// its clock and its samples, so it provides this.
#pragma once

#include <optional>

#include "host/debugger/debugger.h"
#include "host/sound/tone_detector.h"

namespace vardek {

class TimedRunner {
public:
    virtual ~TimedRunner() = default;
    // Runs `seconds` of emulated time from where the machine stands (steps
    // on the designed machine, machine cycles on the part), listening to
    // P1.2. Stops early at a breakpoint, a watch or a pause; the event's
    // steps are those of the whole run.
    virtual StopEvent RunFor(Debugger& debugger, double seconds) = 0;
    // The tone P1.2 plays at the end of the last run, once it has lasted
    // 20 ms; none when the machine has moved on some other way since.
    virtual std::optional<DetectedTone> Sounding() const = 0;
};

}  // namespace vardek
