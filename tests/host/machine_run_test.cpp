// Each front end's run object: the machine its debugger resets to and the
// button its console presses are its own, whatever another front end in the
// process started meanwhile.
#include <gtest/gtest.h>

#include "core/machine.h"
#include "host/debugger/console_commands.h"
#include "host/debugger/debugger.h"
#include "host/render/headless_render.h"
#include "host/run/machine_run.h"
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

}  // namespace

}  // namespace vardek
