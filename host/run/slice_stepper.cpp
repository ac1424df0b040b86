#include "host/run/slice_stepper.h"

#include <array>

#include "core/machine.h"
#include "host/run/register_display.h"
#include "core/run_machine.h"
#include "host/run/slice_feed.h"

namespace vardek {

namespace {

std::uint8_t SampleOfPort1(std::uint8_t port1) {
    return (port1 & p1::Speaker) != 0 ? speakerHighSample : speakerLowSample;
}

MachineSetup running;

// The part's samples count from an anchor on the cycle clock: the start,
// or where a change of crystal or a jump of the clock put it.
struct PartSampleClock {
    std::uint64_t anchorCycles = 0;
    std::uint64_t samples = 0;  // samples since the anchor
};
PartSampleClock partClock;

// Machine cycles from the anchor to the end of the n-th sample after it,
// rounded up: an instruction that starts before that moment is heard in
// the sample. One machine cycle is 12 crystal periods.
constexpr std::uint64_t periodsPerSampleDivisor = 12 * loopSampleRate;
std::uint64_t CyclesToEndOfSample(std::uint64_t n, std::uint32_t crystalHz) {
    const std::uint64_t wholeSeconds = n / periodsPerSampleDivisor;
    const std::uint64_t rest = n % periodsPerSampleDivisor;
    return wholeSeconds * crystalHz + (rest * crystalHz + periodsPerSampleDivisor - 1) / periodsPerSampleDivisor;
}

SliceMoments DesignedMoments() {
    SliceMoments moments{};
    for (std::size_t k = 0; k < moments.size(); ++k) moments[k] = machine.steps + stepsPerSample * (k + 1);
    return moments;
}

// A slice ends with the clock at or just past its last moment. Short of
// it, a stop in the debugger cut the slice off; beyond the next slice, the
// debugger stepped the machine on. Either way the samples count afresh
// from where the machine stands, as they do on the designed machine.
SliceMoments PartMoments() {
    const std::uint32_t crystal = running.crystalHz;
    const std::uint64_t lastMoment = partClock.anchorCycles + CyclesToEndOfSample(partClock.samples, crystal);
    const std::uint64_t nextSliceEnd =
        partClock.anchorCycles + CyclesToEndOfSample(partClock.samples + samplesPerSlice, crystal);
    if (machine.cycles < lastMoment || machine.cycles > nextSliceEnd) partClock = {machine.cycles, 0};
    SliceMoments moments{};
    for (std::size_t k = 0; k < moments.size(); ++k) {
        moments[k] = partClock.anchorCycles + CyclesToEndOfSample(partClock.samples + k + 1, crystal);
    }
    partClock.samples += samplesPerSlice;
    return moments;
}

}  // namespace

std::uint8_t SpeakerSample() { return SampleOfPort1(machine.iram[sfr::P1]); }

SliceMoments NextSliceMoments() { return running.model == MachineModel::Designed ? DesignedMoments() : PartMoments(); }

void StepSlice(std::span<std::uint8_t, samplesPerSlice> samples) {
    const SliceMoments moments = NextSliceMoments();
    std::array<std::uint8_t, samplesPerSlice> port1{};
    RunMachineSampling(moments, port1);
    for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = SampleOfPort1(port1[k]);
}

void StartMachine(std::span<const std::uint8_t> image, const MachineSetup& setup) {
    running = setup;
    partClock = {};
    machine = MachineState{};
    InitMachine(setup.model);
    LoadCodeBytes(image);
    machine.pc = 0;
    liveSlices.MarkRestart();
}

const MachineSetup& RunningSetup() { return running; }

void ChangeCrystal(std::uint32_t crystalHz) {
    running.crystalHz = crystalHz;
    partClock = {machine.cycles, 0};
}

void ChangeBellPin(BellPin pin) {
    ReleaseButton();
    running.button = pin;
}

}  // namespace vardek
