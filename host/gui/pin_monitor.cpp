#include "host/gui/pin_monitor.h"

namespace vardek {

namespace {

double SliceStart(std::uint64_t index) { return static_cast<double>(index) * samplesPerSlice / toneSampleRate; }

}  // namespace

PinMonitor::PinMonitor(SliceFeed& feed, QObject* parent)
    : QObject(parent), feed_(feed), detector_([this](const DetectedTone& tone) { OnToneEnded(tone); }) {
    timer_.setInterval(pollMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &PinMonitor::Poll);
    timer_.start();
}

void PinMonitor::Poll() {
    bool took = false;
    feed_.Drain([&](const FedSlice& slice) {
        Take(slice);
        took = true;
    });
    if (!took) return;
    const auto sounding = detector_.Sounding();
    sounding_ = sounding ? std::optional(OnTimeLine(*sounding)) : std::nullopt;
    emit updated();
}

void PinMonitor::Take(const FedSlice& slice) {
    // Slices the feed had to drop, or a machine started afresh, break the
    // pin's story: the detector starts again from this slice.
    if (slice.restarted || (nextIndex_ && slice.index != *nextIndex_)) {
        detector_.Finish();
        detector_.Restart();
        detectorOrigin_ = SliceStart(slice.index);
    }
    if (slice.restarted || slice.pressed) StartRoll(SliceStart(slice.index));
    nextIndex_ = slice.index + 1;

    detector_.Feed(slice.samples);
    history_.insert(history_.end(), slice.samples.begin(), slice.samples.end());
    if (history_.size() > historySamples) {
        history_.erase(history_.begin(),
                       history_.begin() + static_cast<std::ptrdiff_t>(history_.size() - historySamples));
    }
    now_ = SliceStart(slice.index + 1);
}

void PinMonitor::StartRoll(double at) {
    rollTones_.clear();
    rollStart_ = at;
}

void PinMonitor::OnToneEnded(const DetectedTone& tone) {
    const HeardTone heard = OnTimeLine(tone);
    if (heard.end() <= rollStart_) return;
    rollTones_.push_back(heard);
    if (rollTones_.size() > mostRollTones) rollTones_.pop_front();
}

HeardTone PinMonitor::OnTimeLine(const DetectedTone& tone) const {
    return {detectorOrigin_ + tone.start, tone.duration, tone.frequency};
}

}  // namespace vardek
