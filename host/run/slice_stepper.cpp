#include "host/run/slice_stepper.h"

#include <algorithm>

#include "core/machine.h"
#include "core/run_machine.h"

namespace vardek {

namespace {

std::uint8_t SampleOfPort1(std::uint8_t port1) {
    return (port1 & p1::Speaker) != 0 ? speakerHighSample : speakerLowSample;
}

// Machine cycles from the anchor to the end of the n-th sample after it,
// rounded up: an instruction that starts before that moment is heard in
// the sample. One machine cycle is 12 crystal periods.
constexpr std::uint64_t periodsPerSampleDivisor = 12 * loopSampleRate;
std::uint64_t CyclesToEndOfSample(std::uint64_t n, std::uint32_t crystalHz) {
    const std::uint64_t wholeSeconds = n / periodsPerSampleDivisor;
    const std::uint64_t rest = n % periodsPerSampleDivisor;
    return wholeSeconds * crystalHz + (rest * crystalHz + periodsPerSampleDivisor - 1) / periodsPerSampleDivisor;
}

}  // namespace

std::uint8_t SpeakerSample() { return SampleOfPort1(machine.iram[sfr::P1]); }

SliceMoments DesignedSliceMoments() {
    SliceMoments moments{};
    for (std::size_t k = 0; k < moments.size(); ++k) moments[k] = machine.steps + stepsPerSample * (k + 1);
    return moments;
}

// A slice ends with the clock at or just past its last moment. Short of
// it, a stop in the debugger cut the slice off; beyond the next slice, the
// debugger stepped the machine on. Either way the samples count afresh
// from where the machine stands, as they do on the designed machine.
SliceMoments PartSampleClock::NextSliceMoments(std::uint32_t crystalHz) {
    const std::uint64_t lastMoment = anchorCycles_ + CyclesToEndOfSample(samples_, crystalHz);
    const std::uint64_t nextSliceEnd = anchorCycles_ + CyclesToEndOfSample(samples_ + samplesPerSlice, crystalHz);
    if (machine.cycles < lastMoment || machine.cycles > nextSliceEnd) Restart();
    SliceMoments moments{};
    for (std::size_t k = 0; k < moments.size(); ++k) {
        moments[k] = anchorCycles_ + CyclesToEndOfSample(samples_ + k + 1, crystalHz);
    }
    samples_ += samplesPerSlice;
    return moments;
}

void PartSampleClock::Restart() {
    anchorCycles_ = machine.cycles;
    samples_ = 0;
}

void StepSliceTo(const SliceMoments& moments, std::span<std::uint8_t, samplesPerSlice> samples) {
    std::array<std::uint8_t, samplesPerSlice> port1{};
    RunMachineSampling(moments, port1);
    for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = SampleOfPort1(port1[k]);
}

void StepSliceTo(const SliceMoments& moments, std::span<std::uint8_t, samplesPerSlice> samples,
                 const std::function<std::uint64_t()>& applyDue) {
    std::array<std::uint8_t, samplesPerSlice> port1{};
    std::uint64_t next = applyDue();
    for (std::size_t done = 0;;) {
        // The samples up to the event's moment, in one run.
        const std::size_t upTo = static_cast<std::size_t>(
            std::upper_bound(moments.begin() + static_cast<std::ptrdiff_t>(done), moments.end(), next) -
            moments.begin());
        RunMachineSampling(std::span(moments).subspan(done, upTo - done), std::span(port1).subspan(done, upTo - done));
        done = upTo;
        if (done == moments.size()) break;
        RunMachineTo(next);
        // A machine that cannot get there runs the rest of the slice as it is.
        next = MachineClock() >= next ? applyDue() : moments.back();
    }
    for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = SampleOfPort1(port1[k]);
}

}  // namespace vardek
