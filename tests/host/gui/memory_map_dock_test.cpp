// The Memory Map dock: hidden at start-up, the demo doorbell's layout from
// the linker's files beside it, SP followed while shown, and a plain
// sentence for an image without them.
#include <QDockWidget>

#include "host/gui/memory_map_dock.h"
#include "host/gui/memory_map_pane.h"
#include "host/image/image_file.h"
#include "host/run/machine_setup.h"
#include "tests/host/gui/gui_fixture.h"

namespace vardek {

namespace {

class MemoryMapDockTest : public WindowTest {};

TEST_F(MemoryMapDockTest, HiddenAtStartUpAndSaysWhyAnImageFromNoFileHasNoMap) {
    QDockWidget& dock = Frame().memoryMap().dock();
    EXPECT_FALSE(dock.isVisible());
    EXPECT_EQ(Frame().memoryMap().pane().FunctionRows(), 0);
    EXPECT_TRUE(Frame().memoryMap().pane().SummaryText().startsWith("This image was not read from a file"))
        << Frame().memoryMap().pane().SummaryText().toStdString();
}

#ifdef DEMO_PART_HEX
TEST_F(MemoryMapDockTest, ShowsTheDemoDoorbellsLayoutAndFollowsTheStack) {
    MachineSetup part;
    part.model = MachineModel::At89c2051;
    ASSERT_EQ(Frame().StartImage(LoadImage(DEMO_PART_HEX), part), "");
    MemoryMapPane& pane = Frame().memoryMap().pane();
    const QString summary = pane.SummaryText();
    EXPECT_TRUE(summary.startsWith("Internal RAM, 128 bytes: register banks 8, bit area 1, data 5, overlay 2, stack 95, free 17"))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("Code: 792 of 2,048 bytes (38.7 %)")) << summary.toStdString();
    EXPECT_GT(pane.FunctionRows(), 2);

    Frame().memoryMap().dock().show();
    machine.iram[sfr::SP] = 0x2A;
    machine.stackHigh = 0x2C;
    QTRY_COMPARE(pane.StackText(),
                 QString("Stack from 0x21, 95 bytes; SP 0x2a, deepest 0x2c since reset, 83 bytes left to the top of RAM"));
}
#endif

}  // namespace

}  // namespace vardek
