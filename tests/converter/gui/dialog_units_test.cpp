#include "converter/gui/dialog_units.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace melotab {

TEST(DialogUnits, MapThroughQuarterWidthAndEighthHeight)
{
    struct Case {
        DialogBaseUnits base;
        QRect dialogUnits;
        QRect pixels;
    };
    const Case cases[] = {
        {{6, 13}, {260, 7, 50, 14}, {390, 11, 75, 22}},  // the classic 8-point font
        {{7, 16}, {16, 35, 62, 20}, {28, 70, 108, 40}},
        {{5, 11}, {163, 35, 62, 20}, {203, 48, 77, 27}},  // fractions are dropped
        {{8, 16}, {0, 0, 317, 86}, {0, 0, 634, 172}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapDialogRect(c.dialogUnits, c.base), c.pixels) << c.base.charWidth << "x" << c.base.charHeight;
        EXPECT_EQ(MapDialogSize(c.dialogUnits.size(), c.base), c.pixels.size());
    }
}

TEST(DialogUnits, BaseUnitsGrowWithTheFont)
{
    QFont small = QApplication::font();
    small.setPixelSize(10);
    QFont large = small;
    large.setPixelSize(20);
    const DialogBaseUnits a = BaseUnitsOf(small);
    const DialogBaseUnits b = BaseUnitsOf(large);
    EXPECT_GT(a.charWidth, 0);
    EXPECT_GT(a.charHeight, 0);
    EXPECT_GT(b.charWidth, a.charWidth);
    EXPECT_GT(b.charHeight, a.charHeight);
}

}  // namespace melotab
