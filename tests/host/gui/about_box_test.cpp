// The About box: its texts, and the emulation standing still while it is open.
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "host/gui/about_dialog.h"
#include "tests/host/gui/gui_fixture.h"

namespace vardek {

namespace {

QAction* AboutItem() {
    for (QAction* entry : Frame().menuBar()->actions()) {
        if (entry->text() != "&Help") continue;
        for (QAction* item : entry->menu()->actions()) {
            if (item->text() == "&About Vardek...") return item;
        }
    }
    return nullptr;
}

struct Snapshot {
    std::uint16_t pc;
    std::uint8_t r0;
    bool operator==(const Snapshot&) const = default;
};
Snapshot Now() { return {machine.pc, machine.iram[0]}; }

// Dialog units in pixels by the classic rule: a horizontal unit is a quarter
// of the average width of the 52 letters, rounded to whole pixels, a
// vertical unit an eighth of the font's height.
QSize DialogUnitsInPixels(const QFont& font, int width, int height) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int averageWidth = (letters / 26 + 1) / 2;
    return {width * averageWidth / 4, height * metrics.height() / 8};
}

}  // namespace

class AboutBox : public WindowTest {};

TEST_F(AboutBox, Is235By55DialogUnitsOfItsFont) {
    const CAboutDlg about;
    EXPECT_EQ(about.size(), DialogUnitsInPixels(about.font(), 235, 55));
}

TEST_F(AboutBox, ShowsItsTextsAndHoldsTheEmulationWhileOpen) {
    ASSERT_NE(AboutItem(), nullptr);
    bool inspected = false;

    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        inspected = true;
        EXPECT_EQ(about->windowTitle(), "About Vardek");
        QStringList texts;
        for (QLabel* label : about->findChildren<QLabel*>()) {
            if (label->pixmap().isNull()) {
                texts << label->text();
                EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
            }
        }
        EXPECT_TRUE(texts.contains("Vardek Version 1.0"));
        EXPECT_EQ(texts.size(), 2);
        auto* ok = about->findChild<QPushButton*>();
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), "OK");
        EXPECT_TRUE(ok->isDefault());

        const Snapshot whileOpen = Now();
        QTest::qWait(300);  // fifteen slices' time
        EXPECT_EQ(Now(), whileOpen);
        ok->click();
    });
    AboutItem()->trigger();
    EXPECT_TRUE(inspected);

    const Snapshot afterClose = Now();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Now() != afterClose; }, 2000));  // it runs again
}

}  // namespace vardek
