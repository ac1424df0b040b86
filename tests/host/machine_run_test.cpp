// Each front end's run object: the machine its debugger resets to and the
// button its console presses are its own, whatever another front end in the
// process started meanwhile.
#include <gtest/gtest.h>

#include "core/machine.h"
#include "core/pins.h"
#include "core/power.h"
#include "host/debugger/console_commands.h"
#include "host/debugger/debugger.h"
#include "host/render/headless_render.h"
#include "host/run/machine_run.h"
#include "host/run/stimulus.h"
#include "tests/host/host_fixture.h"

namespace vardek {

namespace {

TEST(MachineRunTest, ADebuggerResetsOnItsOwnMachineWhateverAnotherFrontEndStarted) {
    const FirmwareImage image{asm51::loopForever, ""};
    MachineRun run(MachineSetup{MachineModel::At89c2051, 11'059'200, BellPin::P3_2});
    Debugger debugger(run);
    debugger.Load(image, std::nullopt);
    ASSERT_EQ(machine.model, MachineModel::At89c2051);

    // A render on the designed machine in the same process.
    RenderSlices(image, RenderRequest{0.02, {}, MachineSetup{}}, [](SliceSamples) {});
    ASSERT_EQ(machine.model, MachineModel::Designed);

    debugger.Reset();
    EXPECT_EQ(machine.model, MachineModel::At89c2051);
    EXPECT_EQ(machine.iram[sfr::SP], 0x07) << "the part's reset values";
    CommandInterpreter console(debugger);
    EXPECT_EQ(console.Execute("press").lines, std::vector<std::string>{"button pressed, P3 0xfb"});
    EXPECT_EQ(machine.iram[sfr::P1], 0xFF);
}

// Timer 0 counting T0's falling edges: mov TMOD,#0x05; setb TR0; sjmp $.
const std::vector<std::uint8_t> edgeCounter = {0x75, 0x89, 0x05, 0xD2, 0x8C, 0x80, 0xFE};

unsigned Timer0() { return machine.iram[sfr::TL0] | machine.iram[sfr::TH0] << 8; }

MachineSetup WithStimulus(const std::string& text, std::uint32_t crystalHz = 12'000'000) {
    MachineSetup setup{MachineModel::At89c2051, crystalHz};
    setup.stimulus = std::make_shared<const std::vector<StimulusEvent>>(ParseStimulus(text, "bench.txt"));
    return setup;
}

void RunSlices(MachineRun& run, int slices) {
    std::array<std::uint8_t, samplesPerSlice> samples{};
    for (int slice = 0; slice < slices; ++slice) run.StepSlice(samples);
}

// The stimulus's times are seconds: a new crystal moves its cycles, and a
// power-on plays it from the start again.
TEST(MachineRunTest, AStimulusKeepsToItsSecondsAcrossAChangeOfCrystalAndStartsAgainAtPowerOn) {
    MachineRun run;
    run.Start(edgeCounter, WithStimulus("0 clock t0 1000\n0.3 pin t0 1\n"));
    RunSlices(run, 5);  // 0.1 s
    EXPECT_EQ(Timer0(), 100u);
    run.ChangeCrystal(6'000'000);
    RunSlices(run, 5);  // 0.1 s more, in half the cycles
    EXPECT_EQ(Timer0(), 200u);
    RunSlices(run, 15);
    EXPECT_EQ(Timer0(), 300u);

    run.Start(edgeCounter);
    RunSlices(run, 10);
    EXPECT_EQ(Timer0(), 200u);
}

// A press from the stimulus starts the window's note roll afresh, as a key's
// does: it is marked on the slice it falls in, the second.
TEST(MachineRunTest, AStimulusPressIsMarkedInTheFeedAsAKeysIs) {
    MachineRun run;
    run.Start(edgeCounter, WithStimulus("0.03 press\n"));
    std::array<std::uint8_t, samplesPerSlice> samples{};
    for (int slice = 0; slice < 3; ++slice) {
        run.StepSlice(samples);
        run.feed().Publish(samples);
    }
    std::vector<bool> pressed;
    run.feed().Drain([&](const FedSlice& slice) { pressed.push_back(slice.pressed); });
    EXPECT_EQ(pressed, (std::vector<bool>{false, true, false}));
}

// Events at 0 s are in place before the first instruction; the designed
// machine has no pins driven from outside and plays nothing.
TEST(MachineRunTest, AStimulusHoldsFromPowerOnOnThePartOnly) {
    MachineRun run;
    run.Start(edgeCounter, WithStimulus("0 pin int1 0\n"));
    EXPECT_EQ(PinDrive(PortPin{3, 3}), OutsideDrive::Low);
    MachineSetup designed = WithStimulus("0 pin int1 0\n");
    designed.model = MachineModel::Designed;
    run.Start(edgeCounter, designed);
    EXPECT_EQ(PinDrive(PortPin{3, 3}), OutsideDrive::None);
    EXPECT_EQ(run.NextOutsideEvent(), StimulusPlayer::never);
}

// Debug > Reset and the console's reset are the RST pin on the part; loading
// an image is a power-on.
TEST(MachineRunTest, OnThePartAResetKeepsRamAndLoadingPowersOn) {
    const FirmwareImage image{asm51::loopForever, ""};
    MachineRun run(MachineSetup{MachineModel::At89c2051, 12'000'000, BellPin::P3_2});
    Debugger debugger(run);
    debugger.Load(image, std::nullopt);
    debugger.Step(3);
    machine.iram[0x40] = 0x5A;
    machine.iram[sfr::PCON] = pcon::PD;
    CommandInterpreter console(debugger);
    run.button().Press();  // a key held
    const std::uint64_t clock = machine.cycles;

    EXPECT_EQ(console.Execute("reset").lines, std::vector<std::string>{"reset, pc 0x0000"});
    EXPECT_EQ(machine.iram[0x40], 0x5A) << "RAM kept";
    EXPECT_EQ(MachinePowerState(), PowerState::Running);
    EXPECT_EQ(machine.iram[sfr::P3], 0xFB) << "the key still holds the button";
    EXPECT_EQ(machine.cycles, clock) << "the clock goes on";
    EXPECT_EQ(debugger.CyclesSinceReset(), 0u);
    EXPECT_EQ(debugger.StepsSinceReset(), 0u);

    debugger.Load(image, std::nullopt);
    EXPECT_EQ(machine.iram[0x40], 0x00);
    EXPECT_EQ(machine.cycles, 0u);
}

// The designed machine has no RST pin: its reset starts afresh.
TEST(MachineRunTest, OnTheDesignedMachineAResetStartsAfresh) {
    MachineRun run;
    Debugger debugger(run);
    debugger.Load({asm51::loopForever, ""}, std::nullopt);
    machine.iram[0x40] = 0x5A;
    debugger.Reset();
    EXPECT_EQ(machine.iram[0x40], 0x00);
}

}  // namespace

}  // namespace vardek
