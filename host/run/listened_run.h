// The console's timed runs: the firmware run sample by sample through the
// debugger, so breakpoints hold, with P1.2's samples fed to a tone detector
// that goes on from one run to the next while nothing else moves the clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/debugger/timed_run.h"
#include "host/run/machine_run.h"
#include "host/sound/tone_detector.h"

namespace vardek {

class ListenedRun final : public TimedRunner {
public:
    explicit ListenedRun(MachineRun& run) : run_(run), detector_([](const DetectedTone&) {}) {}

    StopEvent RunFor(Debugger& debugger, double seconds) override;
    std::optional<DetectedTone> Sounding() const override;

private:
    // The next sample's moment on the machine clock, taking a new slice's
    // moments when the last ones are used up.
    std::uint64_t NextMoment();
    // True when the clock stands where the last run left it.
    bool ContinuesLastRun() const;

    MachineRun& run_;
    ToneDetector detector_;
    SliceMoments moments_{};
    std::size_t nextMoment_ = samplesPerSlice;  // all used
    std::optional<std::uint64_t> endedAt_;      // the clock after the last run
};

// The largest span one run-for takes, in seconds: a day, as a render.
inline constexpr double maxRunForSeconds = 86400;

}  // namespace vardek
