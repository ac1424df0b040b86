#include "host/run/listened_run.h"

#include <cmath>
#include <vector>

#include "core/run_machine.h"
#include "host/run/slice_stepper.h"

namespace vardek {

bool ListenedRun::ContinuesLastRun() const { return endedAt_ && *endedAt_ == MachineClock(); }

std::uint64_t ListenedRun::NextMoment() {
    if (nextMoment_ == samplesPerSlice) {
        moments_ = run_.NextSliceMoments();
        nextMoment_ = 0;
    }
    return moments_[nextMoment_++];
}

StopEvent ListenedRun::RunFor(Debugger& debugger, double seconds) {
    if (!ContinuesLastRun()) {
        detector_.Restart();
        nextMoment_ = samplesPerSlice;
    }
    const auto samples = static_cast<std::uint64_t>(std::llround(seconds * toneSampleRate));
    std::vector<std::uint8_t> heard;
    heard.reserve(samplesPerSlice);
    StopEvent total{.reason = StopReason::StepLimit, .pc = machine.pc};
    for (std::uint64_t k = 0; k < samples; ++k) {
        const StopEvent event = debugger.RunUntil(NextMoment());
        total.steps += event.steps;
        total.pc = event.pc;
        heard.push_back(SpeakerSample());
        if (heard.size() == samplesPerSlice) {
            detector_.Feed(heard);
            heard.clear();
        }
        if (event.reason != StopReason::StepLimit) {
            StopEvent stop = event;
            stop.steps = total.steps;
            total = stop;
            break;
        }
    }
    detector_.Feed(heard);
    endedAt_ = MachineClock();
    return total;
}

std::optional<DetectedTone> ListenedRun::Sounding() const {
    if (!ContinuesLastRun()) return std::nullopt;
    return detector_.Sounding();
}

}  // namespace vardek
