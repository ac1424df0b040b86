// A stimulus played on the AT89C2051 as its machine runs: each event at its
// machine cycle, counted from the power-on on the part's crystal. Whatever
// runs the machine splits its runs at NextMoment and calls ApplyDue there,
// so that the first instruction to start at or after an event's cycle sees
// it. A clock's edges are split points of their own; like every event they
// land between instructions.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "core/pins.h"
#include "host/run/stimulus.h"

namespace vardek {

class DebuggedMachine;

class StimulusPlayer {
public:
    static constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

    // `events` sorted by time, as ParseStimulus gives them; not null.
    explicit StimulusPlayer(SharedStimulus events) : events_(std::move(events)) {}

    // Time 0 is the machine clock now (a power-on), on `crystalHz`; every
    // event is to come again.
    void Restart(std::uint32_t crystalHz);
    // The times still to come on `crystalHz` from the machine clock now.
    void ChangeCrystal(std::uint32_t crystalHz);

    // The machine cycle of the next event or clock edge; never when the
    // stimulus has nothing more to do.
    std::uint64_t NextMoment() const { return next_; }
    // Applies, in order, everything due by the machine clock now; the bell
    // button's presses and releases go to `button`.
    void ApplyDue(DebuggedMachine& button);

private:
    // A square wave: edge k at start + k half periods, high on even edges.
    struct Clock {
        PortPin pin;
        double startSeconds;
        double hertz;
        std::uint64_t edge = 0;  // the next edge to drive
    };

    std::uint64_t CycleAt(double seconds) const;
    std::uint64_t EdgeCycle(const Clock& clock, std::uint64_t edge) const;
    void Apply(const StimulusEvent& event, DebuggedMachine& button);
    void StopClockOn(PortPin pin);
    void DriveDueEdges(Clock& clock, std::uint64_t now);
    void FindNextMoment();

    SharedStimulus events_;
    std::size_t nextEvent_ = 0;
    std::vector<Clock> clocks_;
    // Seconds on the clock at anchorCycle_, and cycles a second from there.
    double anchorSeconds_ = 0;
    std::uint64_t anchorCycle_ = 0;
    double cyclesPerSecond_ = 1e6;
    std::uint64_t next_ = never;
};

}  // namespace vardek
