#include "slice_stepper.h"

#include "machine.h"
#include "timers.h"

namespace {

std::uint8_t SpeakerSample() { return (machine.iram[sfr::P1] & p1::Speaker) ? speakerHighSample : speakerLowSample; }

}  // namespace

// Every step of a sample's 22 stores the level, and the last store stays:
// storing once, after the 22nd step, leaves the same sample and keeps the
// store off the per-step path.
void StepSlice(std::span<std::uint8_t, samplesPerSlice> samples) {
    for (std::uint8_t& sample : samples) {
        for (int step = 0; step < stepsPerSample; ++step) {
            ExecuteInstruction();
            TickTimers();
        }
        sample = SpeakerSample();
    }
}

void StartMachine(std::span<const std::uint8_t> image) {
    machine = MachineState{};
    InitMachine();
    LoadCodeBytes(image);
    machine.pc = 0;
}
