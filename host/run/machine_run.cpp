#include "host/run/machine_run.h"

#include "core/machine.h"
#include "core/pin_record.h"
#include "core/power.h"

namespace vardek {

void MachineRun::Start(std::span<const std::uint8_t> image, const MachineSetup& setup) {
    setup_ = setup;
    Start(image);
}

void MachineRun::Start(std::span<const std::uint8_t> image) {
    if (terminal_) terminal_->MachineStarting();
    BeforeMachineRestart();
    machine = MachineState{};
    InitMachine(setup_.model);
    LoadCodeBytes(image);
    FillRamAtPowerOn(setup_.powerOnRam);
    machine.pc = 0;
    partClock_.Restart();
    stimulus_.reset();
    if (setup_.model == MachineModel::At89c2051 && setup_.stimulus) {
        stimulus_.emplace(setup_.stimulus);
        stimulus_->Restart(setup_.crystalHz);
    }
    feed_.MarkRestart();
    button_.MachineReset();
    ++starts_;
    ApplyOutsideEvents();  // what the stimulus does at 0 s holds from the first instruction on
}

// Another front end in the process may have started the machine on its own
// model meanwhile: then only a start afresh gives this one's back.
void MachineRun::Reset(std::span<const std::uint8_t> image) {
    if (setup_.model == MachineModel::Designed || machine.model != setup_.model) {
        Start(image);
        return;
    }
    PinReset();
    button_.MachineReset();
}

SliceMoments MachineRun::NextSliceMoments() {
    return setup_.model == MachineModel::Designed ? DesignedSliceMoments()
                                                  : partClock_.NextSliceMoments(setup_.crystalHz);
}

void MachineRun::StepSlice(std::span<std::uint8_t, samplesPerSlice> samples) {
    const SliceMoments moments = NextSliceMoments();
    if (!stimulus_ || stimulus_->NextMoment() > moments.back()) {
        StepSliceTo(moments, samples);
        return;
    }
    StepSliceTo(moments, samples, [this] {
        ApplyOutsideEvents();
        return NextOutsideEvent();
    });
}

void MachineRun::ChangeCrystal(std::uint32_t crystalHz) {
    setup_.crystalHz = crystalHz;
    partClock_.Restart();
    if (stimulus_) stimulus_->ChangeCrystal(crystalHz);
}

void MachineRun::ChangeBellPin(BellPin pin) {
    ReleaseButton();
    setup_.button = pin;
}

std::uint64_t MachineRun::NextOutsideEvent() const {
    return stimulus_ ? stimulus_->NextMoment() : StimulusPlayer::never;
}

void MachineRun::ApplyOutsideEvents() {
    if (stimulus_) stimulus_->ApplyDue(*this);
}

}  // namespace vardek
