#include "host/run/stimulus_player.h"

#include <algorithm>
#include <cmath>

#include "core/run_machine.h"
#include "core/serial_port.h"
#include "host/debugger/debugged_machine.h"

namespace vardek {

namespace {

constexpr double crystalPeriodsPerCycle = 12;

}  // namespace

void StimulusPlayer::Restart(std::uint32_t crystalHz) {
    nextEvent_ = 0;
    clocks_.clear();
    anchorSeconds_ = 0;
    anchorCycle_ = MachineClock();
    cyclesPerSecond_ = crystalHz / crystalPeriodsPerCycle;
    FindNextMoment();
}

void StimulusPlayer::ChangeCrystal(std::uint32_t crystalHz) {
    const std::uint64_t now = MachineClock();
    anchorSeconds_ += static_cast<double>(now - anchorCycle_) / cyclesPerSecond_;
    anchorCycle_ = now;
    cyclesPerSecond_ = crystalHz / crystalPeriodsPerCycle;
    FindNextMoment();
}

// The nearest cycle: a time such as 0.1 s, not exact in binary, still lands
// where it says. Times before the anchor were due already.
std::uint64_t StimulusPlayer::CycleAt(double seconds) const {
    const double cycles = std::round((seconds - anchorSeconds_) * cyclesPerSecond_);
    return anchorCycle_ + static_cast<std::uint64_t>(std::max(0.0, cycles));
}

std::uint64_t StimulusPlayer::EdgeCycle(const Clock& clock, std::uint64_t edge) const {
    return CycleAt(clock.startSeconds + static_cast<double>(edge) / (2 * clock.hertz));
}

void StimulusPlayer::ApplyDue(DebuggedMachine& button) {
    const std::uint64_t now = MachineClock();
    if (next_ > now) return;
    // Each event in turn, the clocks' edges before it driven first, so an
    // event that ends a clock comes after the edges the clock made.
    for (; nextEvent_ < events_->size(); ++nextEvent_) {
        const StimulusEvent& event = (*events_)[nextEvent_];
        const std::uint64_t at = CycleAt(event.seconds);
        if (at > now) break;
        for (Clock& clock : clocks_) DriveDueEdges(clock, at);
        Apply(event, button);
    }
    for (Clock& clock : clocks_) DriveDueEdges(clock, now);
    FindNextMoment();
}

void StimulusPlayer::Apply(const StimulusEvent& event, DebuggedMachine& button) {
    switch (event.kind) {
    case StimulusEvent::Kind::Pin:
        StopClockOn(event.pin);
        DrivePin(event.pin, event.drive);
        break;
    case StimulusEvent::Kind::Analog:
        StopClockOn(event.pin);
        DrivePin(event.pin, OutsideDrive::None);
        SetAnalogInput(event.pin.bit, event.volts);
        break;
    case StimulusEvent::Kind::Press:
        button.PressButton();
        break;
    case StimulusEvent::Kind::Release:
        button.ReleaseButton();
        break;
    case StimulusEvent::Kind::Serial:
        QueueSerialInput(event.bytes);
        break;
    case StimulusEvent::Kind::Clock:
        StopClockOn(event.pin);
        clocks_.push_back({event.pin, event.seconds, event.hertz});
        DriveDueEdges(clocks_.back(), CycleAt(event.seconds));
        break;
    }
}

void StimulusPlayer::StopClockOn(PortPin pin) {
    std::erase_if(clocks_, [pin](const Clock& clock) { return clock.pin == pin; });
}

// Runs split at every edge, but edges closer together than an instruction
// is long come due together: the last two are driven in turn, so that a
// falling edge is still made. After a jump of the clock (a change of
// crystal, say) the edges passed over are not driven one by one.
void StimulusPlayer::DriveDueEdges(Clock& clock, std::uint64_t now) {
    if (EdgeCycle(clock, clock.edge) > now) return;
    const double halfPeriods =
        (static_cast<double>(now - anchorCycle_) / cyclesPerSecond_ + anchorSeconds_ - clock.startSeconds) * 2 *
        clock.hertz;
    std::uint64_t last = std::max(clock.edge, static_cast<std::uint64_t>(std::max(0.0, halfPeriods)));
    while (last > clock.edge && EdgeCycle(clock, last) > now) --last;
    while (EdgeCycle(clock, last + 1) <= now) ++last;
    for (std::uint64_t edge = std::max(clock.edge, last - (last > 0 ? 1 : 0)); edge <= last; ++edge)
        DrivePin(clock.pin, edge % 2 == 0 ? OutsideDrive::High : OutsideDrive::Low);
    clock.edge = last + 1;
}

void StimulusPlayer::FindNextMoment() {
    next_ = nextEvent_ < events_->size() ? CycleAt((*events_)[nextEvent_].seconds) : never;
    for (const Clock& clock : clocks_) next_ = std::min(next_, EdgeCycle(clock, clock.edge));
}

}  // namespace vardek
