// The Profile dock: hidden at start-up, counting from its first showing,
// afresh with each image, the functions of SDCC's probe program by self
// time with their calls.
#include <QDockWidget>
#include <QTableWidget>

#include "core/instruction_counts.h"
#include "host/gui/profile_dock.h"
#include "host/image/image_file.h"
#include "tests/host/gui/gui_fixture.h"

namespace vardek {

namespace {

class ProfileDockTest : public WindowTest {};

TEST_F(ProfileDockTest, HiddenAtStartUpAndNotCountingTillShown) {
    EXPECT_FALSE(Frame().profile().dock().isVisible());
    EXPECT_FALSE(Counting());
}

#ifdef GUI_PROBE_IHX
TEST_F(ProfileDockTest, TheProbesFunctionsByTheirTimeAndCalls) {
    const FirmwareImage probe = StartupImage(std::filesystem::path(GUI_PROBE_IHX));
    ASSERT_EQ(Frame().StartImage(probe, MachineSetup{}), "");
    ProfileDock& profile = Frame().profile();
    profile.dock().show();
    ASSERT_TRUE(QTest::qWaitFor([] { return Counting(); }, 5000));
    ASSERT_EQ(Frame().StartImage(probe, MachineSetup{}), "");  // counted from reset: bump() runs three times
    QTableWidget& table = profile.table();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            profile.Refresh();
            return CellOfRow(table, "bump", 4) == "3" && CellOfRow(table, "twice", 4) == "3";
        },
        10000))
        << profile.NoteText().toStdString();
    EXPECT_EQ(table.item(0, 0)->text(), "main");  // its endless loop has nearly all the time
    EXPECT_TRUE(profile.NoteText().contains(" steps counted")) << profile.NoteText().toStdString();
}
#endif

}  // namespace

}  // namespace vardek
