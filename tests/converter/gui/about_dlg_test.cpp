#include "converter/gui/about_dlg.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "converter/gui/dialog_controls.h"
#include "converter/gui/dialog_units.h"

namespace melotab {

namespace {

// Dialog units in pixels by the classic rule: a horizontal unit is a quarter
// of the average width of the 52 letters, rounded to whole pixels, a
// vertical unit an eighth of the font's height.
QSize DialogUnitsInPixels(const QFont& font, int width, int height)
{
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int averageWidth = (letters / 26 + 1) / 2;
    return {width * averageWidth / 4, height * metrics.height() / 8};
}

}  // namespace

TEST(AboutDialog, Is235By55DialogUnitsOfItsFont)
{
    const CAboutDlg about;
    EXPECT_EQ(about.size(), DialogUnitsInPixels(about.font(), 235, 55));
}

TEST(MelotabApp, CarriesTheProgramsNameAndVersion)
{
    EXPECT_EQ(QApplication::applicationName(), "Melotab");
    EXPECT_EQ(QApplication::applicationVersion(), "1.0.0.1");
}

TEST(AboutDialog, ShowsNameVersionIconAndOk)
{
    CAboutDlg about;
    const DialogBaseUnits base = BaseUnitsOf(about.font());
    EXPECT_EQ(about.windowTitle(), "About Melotab");
    EXPECT_EQ(about.size(), MapDialogSize({235, 55}, base));

    const auto* version = about.findChild<QLabel*>("version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), "Melotab Version 1.0");
    EXPECT_EQ(version->geometry(), MapDialogRect({40, 10, 119, 8}, base));

    const auto* icon = about.findChild<QLabel*>("icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(icon->pos(), MapDialogRect({11, 17, 20, 20}, base).topLeft());

    QPushButton* ok = FindButton(&about, kIdOk);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->geometry(), MapDialogRect({178, 7, 50, 14}, base));
}

TEST(AboutDialog, OkClosesIt)
{
    CAboutDlg about;
    about.show();
    FindButton(&about, kIdOk)->click();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

}  // namespace melotab
