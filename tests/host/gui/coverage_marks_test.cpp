// Debug > Show Coverage: off at first, counting while on; covered.c's lines
// and instructions marked run or not run in the Source and Disassembly
// docks with their counts on hover, and the counts of the Profile dock
// kept when the marks join it.
#include <QDockWidget>
#include <QHelpEvent>
#include <QListWidget>
#include <QTableWidget>
#include <QToolTip>

#include "core/instruction_counts.h"
#include "host/gui/coverage_marks.h"
#include "host/gui/debug_ui.h"
#include "host/gui/profile_dock.h"
#include "host/image/image_file.h"
#include "host/run/live_debug_session.h"
#include "tests/host/gui/gui_fixture.h"

namespace vardek {

namespace {

DebugUi& Ui() { return Frame().debugUi(); }

class CoverageMarksTest : public WindowTest {};

TEST_F(CoverageMarksTest, OffAtFirstAndCountingOnlyWhileOn) {
    QAction& show = *Ui().showCoverageAction;
    EXPECT_TRUE(show.isCheckable());
    EXPECT_FALSE(show.isChecked());
    EXPECT_FALSE(Counting());
    show.trigger();
    EXPECT_TRUE(Counting());
    show.trigger();
    EXPECT_FALSE(Counting());
}

#ifdef GUI_COVERED_IHX

// The first code address of covered.c's line, and its last.
std::uint16_t FirstAddressOf(unsigned line) {
    return Frame().debugSession().debugger().DebugInfo()->ResolveLine("covered.c", line)->addresses.front();
}
std::uint16_t LastAddressOf(unsigned line) {
    return Frame().debugSession().debugger().DebugInfo()->ResolveLine("covered.c", line)->addresses.back();
}

// covered.c on the part from its reset, with the counts of its start,
// paused once its endless loop (line 22) has run.
void RunCoveredToItsLoop() {
    const FirmwareImage covered = StartupImage(std::filesystem::path(GUI_COVERED_IHX));
    ASSERT_EQ(Frame().StartImage(covered, MachineSetup{MachineModel::At89c2051}), "");
    ASSERT_TRUE(Counting());
    const std::uint16_t loop = FirstAddressOf(22);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Counts().starts[loop] > 0; }, 10000));
    Ui().pauseAction->trigger();
}

QListWidgetItem* InstructionAt(QListWidget& list, std::uint16_t address) {
    for (int row = 0; row < list.count(); ++row)
        if (list.item(row)->data(Qt::UserRole).toUInt() == address && !list.item(row)->text().endsWith(u':'))
            return list.item(row);
    return nullptr;
}

QRgb MarkColour(const QListWidgetItem& item, const QSize& size) {
    return item.icon().pixmap(size).toImage().pixel(1, size.height() / 2);
}

// square()'s return runs five times, never_called() never, the if's call
// never; the lines without code (the comment, the declarations) unmarked.
TEST_F(CoverageMarksTest, TheSourceAndTheDisassemblyMarkWhatRanWithItsCounts) {
    Frame().resize(1280, 800);
    Ui().showCoverageAction->trigger();  // brings up the debugging layout too
    ASSERT_NO_FATAL_FAILURE(RunCoveredToItsLoop());

    SourceEditor& text = Ui().source->text();
    Ui().source->ShowFile(QStringLiteral("covered.c"));
    Ui().source->Refresh(false);
    const struct {
        unsigned line;
        QString tip;
    } lines[] = {{7, "ran 5 times"},
                 {12, "never ran"},
                 {19, "ran 5 times"},
                 {20, "ran 1 time"},
                 {21, "never ran"},
                 {1, ""},
                 {17, ""}};
    for (const auto& line : lines) EXPECT_EQ(text.RunCountTip(line.line), line.tip) << "line " << line.line;

    // The stripe at the margin's edge: green for run, red for not, none
    // where there is no code; the line numbers still drawn over the tint.
    const QImage margin = text.margin().grab().toImage();
    const int stripe = margin.width() - 2;
    ASSERT_GT(text.MarginY(21), 0);
    EXPECT_EQ(QColor(margin.pixel(stripe, text.MarginY(19))), coverage_marks::ranColour);
    EXPECT_EQ(QColor(margin.pixel(stripe, text.MarginY(12))), coverage_marks::notRunColour);
    EXPECT_NE(QColor(margin.pixel(stripe, text.MarginY(1))), coverage_marks::notRunColour);
    EXPECT_NE(QColor(margin.pixel(stripe, text.MarginY(1))), coverage_marks::ranColour);

    // Hovering over the text of a line.
    QHelpEvent hover(QEvent::ToolTip, QPoint(20, text.MarginY(19)),
                     text.viewport()->mapToGlobal(QPoint(20, text.MarginY(19))));
    QApplication::sendEvent(text.viewport(), &hover);
    EXPECT_EQ(QToolTip::text(), "ran 5 times");

    // The for loop's step, INC R7, ran five times at a machine cycle each;
    // the call of never_called() not at all.
    DisassemblyPane& disassembly = *Ui().disassembly;
    disassembly.Refresh(false);
    QListWidget& list = disassembly.list();
    QListWidgetItem* step = InstructionAt(list, LastAddressOf(18));
    QListWidgetItem* call = InstructionAt(list, FirstAddressOf(21));
    ASSERT_NE(step, nullptr);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(step->toolTip(), "ran 5 times, 5 machine cycles");
    EXPECT_EQ(call->toolTip(), "never ran");
    EXPECT_EQ(QColor(MarkColour(*step, list.iconSize())), coverage_marks::ranColour);
    EXPECT_EQ(QColor(MarkColour(*call, list.iconSize())), coverage_marks::notRunColour);
    // The bytes past the image's end are no code of its own: unmarked.
    const auto imageEnd = static_cast<std::uint16_t>(Frame().debugSession().debugger().ImageBytes());
    QListWidgetItem* past = InstructionAt(list, imageEnd);
    ASSERT_NE(past, nullptr);
    EXPECT_EQ(past->toolTip(), "");
    EXPECT_EQ(qAlpha(MarkColour(*past, list.iconSize())), 0);

    // Off: the marks go, and nothing counts any more.
    Ui().showCoverageAction->trigger();
    disassembly.Refresh(false);
    EXPECT_EQ(text.RunCountTip(19), "");
    EXPECT_EQ(step->toolTip(), "");
    EXPECT_TRUE(step->icon().isNull());
    EXPECT_FALSE(Counting());
}

// The dock counts from the image's start; the marks turned on later show
// those counts, and turned off leave the dock counting.
TEST_F(CoverageMarksTest, TheMarksTurnedOnKeepTheProfileDocksCounts) {
    ProfileDock& profile = Frame().profile();
    profile.dock().show();
    ASSERT_TRUE(QTest::qWaitFor([] { return Counting(); }, 5000));
    ASSERT_NO_FATAL_FAILURE(RunCoveredToItsLoop());
    const std::uint16_t squareReturn = FirstAddressOf(7);
    ASSERT_EQ(Counts().starts[squareReturn], 5u);

    Ui().showCoverageAction->trigger();
    EXPECT_EQ(Counts().starts[squareReturn], 5u);
    Ui().source->ShowFile(QStringLiteral("covered.c"));
    Ui().source->Refresh(false);
    EXPECT_EQ(Ui().source->text().RunCountTip(7), "ran 5 times");
    Ui().showCoverageAction->trigger();
    EXPECT_TRUE(Counting());
    EXPECT_EQ(Counts().starts[squareReturn], 5u);

    // The same counts by line in the dock: the loop's body ran five times.
    profile.ShowView(ProfileDock::View::Lines);
    profile.Refresh();
    QTableWidget& table = profile.table();
    EXPECT_EQ(table.horizontalHeaderItem(0)->text(), "Line");
    EXPECT_EQ(CellOfRow(table, "covered.c:19", 1), "main");
    EXPECT_EQ(CellOfRow(table, "covered.c:19", 5), "5");
    EXPECT_EQ(CellOfRow(table, "covered.c:12", 5), "");  // never ran: not listed
}

#endif

}  // namespace

}  // namespace vardek
