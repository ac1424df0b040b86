#include "host/run/machine_run.h"

#include "core/machine.h"
#include "core/power.h"

namespace vardek {

void MachineRun::Start(std::span<const std::uint8_t> image, const MachineSetup& setup) {
    setup_ = setup;
    Start(image);
}

void MachineRun::Start(std::span<const std::uint8_t> image) {
    machine = MachineState{};
    InitMachine(setup_.model);
    LoadCodeBytes(image);
    machine.pc = 0;
    partClock_.Restart();
    feed_.MarkRestart();
    button_.MachineReset();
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
    StepSliceTo(NextSliceMoments(), samples);
}

void MachineRun::ChangeCrystal(std::uint32_t crystalHz) {
    setup_.crystalHz = crystalHz;
    partClock_.Restart();
}

void MachineRun::ChangeBellPin(BellPin pin) {
    ReleaseButton();
    setup_.button = pin;
}

}  // namespace vardek
