// The main frame: title, menus, toolbar, status bar, and the bars shown and
// hidden from the View menu.
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "gui_fixture.h"
#include "run_loop.h"

namespace {

struct Item {
    QString text;  // empty for a separator
    bool enabled;
    QString statusTip;
};

struct Menu {
    QString title;
    std::vector<Item> items;
};

QMenu* MenuTitled(const QString& title) {
    for (QAction* entry : Frame().menuBar()->actions()) {
        if (entry->text() == title) return entry->menu();
    }
    return nullptr;
}

QAction* MenuItem(const QString& menu, const QString& text) {
    for (QAction* item : MenuTitled(menu)->actions()) {
        if (item->text() == text) return item;
    }
    return nullptr;
}

QToolBar* ToolBar() { return Frame().findChild<QToolBar*>(); }

QStringList StatusBarTexts() {
    QStringList texts;
    for (QLabel* label : Frame().statusBar()->findChildren<QLabel*>()) texts << label->text();
    return texts;
}

}  // namespace

TEST(MainFrame, TitleIsTheProgramNameAndTheViewHasTheFocus) {
    EXPECT_EQ(Frame().windowTitle(), "Vardek");
    EXPECT_EQ(Frame().centralWidget(), &View());
    EXPECT_EQ(Frame().focusWidget(), &View());
    EXPECT_FALSE(Frame().windowIcon().isNull());
}

TEST(MainFrame, ViewIsSetUpWithTheImageInProgramMemory) {
    for (std::size_t i = 0; i < countR0Loop.size(); ++i) EXPECT_EQ(machine.code[i], countR0Loop[i]);
    EXPECT_EQ(machine.code[countR0Loop.size()], 0x00);
    EXPECT_LT(machine.pc, countR0Loop.size());  // it runs the loop from address 0
}

TEST(MainFrame, MenusHoldTheirItemsTextsAndStates) {
    const std::vector<Menu> expected = {
        {"&File", {{"E&xit", true, "Quit the application; prompts to save documents"}}},
        {"&Edit",
         {{"&Undo\tCtrl+Z", false, "Undo the last action"},
          {"", false, ""},
          {"Cu&t\tCtrl+X", false, "Cut the selection and put it on the Clipboard"},
          {"&Copy\tCtrl+C", false, "Copy the selection and put it on the Clipboard"},
          {"&Paste\tCtrl+V", false, "Insert Clipboard contents"}}},
        {"&View",
         {{"&Toolbar", true, "Show or hide the toolbar"},
          {"&Status Bar", true, "Show or hide the status bar"},
          {"", false, ""},
          {"S&cope", true, "Show or hide the speaker pin's trace and the tone sounding"},
          {"&Notes", true, "Show or hide the piano roll of the tones since the last press"}}},
        {"&Help", {{"&About Vardek...", true, "Display program information, version number and copyright"}}},
    };
    const QList<QAction*> bar = Frame().menuBar()->actions();
    ASSERT_EQ(bar.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t m = 0; m < expected.size(); ++m) {
        SCOPED_TRACE(expected[m].title.toStdString());
        EXPECT_EQ(bar[m]->text(), expected[m].title);
        const QList<QAction*> items = bar[m]->menu()->actions();
        ASSERT_EQ(items.size(), static_cast<qsizetype>(expected[m].items.size()));
        for (qsizetype i = 0; i < items.size(); ++i) {
            const Item& want = expected[m].items[i];
            SCOPED_TRACE(want.text.toStdString());
            EXPECT_EQ(items[i]->isSeparator(), want.text.isEmpty());
            if (want.text.isEmpty()) continue;
            EXPECT_EQ(items[i]->text(), want.text);
            EXPECT_EQ(items[i]->isEnabled(), want.enabled);
            EXPECT_EQ(items[i]->statusTip(), want.statusTip);
        }
    }
    EXPECT_TRUE(MenuItem("&View", "&Toolbar")->isChecked());
    EXPECT_TRUE(MenuItem("&View", "&Status Bar")->isChecked());
}

TEST(MainFrame, ToolbarHasCutCopyPastePrintAboutAndOnlyAboutIsEnabled) {
    QToolBar* toolBar = ToolBar();
    ASSERT_NE(toolBar, nullptr);
    EXPECT_EQ(Frame().toolBarArea(toolBar), Qt::TopToolBarArea);
    EXPECT_TRUE(toolBar->isMovable());
    EXPECT_TRUE(toolBar->isFloatable());
    EXPECT_EQ(toolBar->allowedAreas(), Qt::AllToolBarAreas);
    EXPECT_EQ(toolBar->iconSize(), QSize(16, 15));

    struct Button {
        QString toolTip;  // empty for a separator
        bool enabled;
    };
    const std::vector<Button> expected = {{"Cut", false},   {"Copy", false}, {"Paste", false}, {"", false},
                                          {"Print", false}, {"", false},     {"About", true}};
    const QList<QAction*> actions = toolBar->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actions[i]->isSeparator(), expected[i].toolTip.isEmpty());
        if (expected[i].toolTip.isEmpty()) continue;
        EXPECT_EQ(actions[i]->toolTip(), expected[i].toolTip);
        EXPECT_FALSE(actions[i]->icon().isNull());
        auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(actions[i]));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->isEnabled(), expected[i].enabled);
    }
}

TEST(MainFrame, AcceleratorsOfUnhandledCommandsDoNothing) {
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (QAction* action : Frame().findChildren<QAction*>()) {
        spies.push_back(std::make_unique<QSignalSpy>(action, &QAction::triggered));
    }
    const std::vector<QKeyCombination> accelerators = {
        Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_V,   Qt::ALT | Qt::Key_Backspace, Qt::SHIFT | Qt::Key_Delete,
        Qt::Key_F6,           Qt::SHIFT | Qt::Key_F6, Qt::CTRL | Qt::Key_Insert,   Qt::SHIFT | Qt::Key_Insert,
        Qt::CTRL | Qt::Key_X, Qt::CTRL | Qt::Key_Z};
    for (QKeyCombination keys : accelerators) {
        QTest::keyClick(&View(), keys.key(), keys.keyboardModifiers());
    }
    for (const auto& spy : spies) EXPECT_EQ(spy->count(), 0) << spy->signal().toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(Frame().isVisible());
}

TEST(MainFrame, StatusBarShowsReadyTheHostMessagesAndTheIndicators) {
    const QStringList texts = StatusBarTexts();
    EXPECT_TRUE(texts.contains("Ready"));
    for (const char* pane : {"CAP", "NUM", "SCRL"}) EXPECT_TRUE(texts.contains(pane)) << pane;
    const QString messages = texts.join(" | ");
    EXPECT_TRUE(messages.contains("Test image: 3 bytes")) << messages.toStdString();
    EXPECT_EQ(messages.contains("No sound device: running silent"), AudioIsSilent());
}

TEST(MainFrame, ViewMenuHidesAndShowsTheBarsAndTheViewTakesTheSpace) {
    struct Bar {
        QString item;
        QWidget* widget;
    };
    for (const Bar& bar : {Bar{"&Toolbar", ToolBar()}, Bar{"&Status Bar", Frame().statusBar()}}) {
        SCOPED_TRACE(bar.item.toStdString());
        QAction* item = MenuItem("&View", bar.item);
        QApplication::processEvents();
        const int shownHeight = View().height();

        item->trigger();
        QApplication::processEvents();
        EXPECT_FALSE(bar.widget->isVisible());
        EXPECT_FALSE(item->isChecked());
        EXPECT_GT(View().height(), shownHeight);

        item->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(bar.widget->isVisible());
        EXPECT_TRUE(item->isChecked());
        EXPECT_EQ(View().height(), shownHeight);
    }
}

TEST(MainFrame, ClosingTheFloatingToolbarUnchecksItsItem) {
    ToolBar()->hide();  // what the close button of a floating toolbar does
    EXPECT_FALSE(MenuItem("&View", "&Toolbar")->isChecked());
    ToolBar()->show();
    EXPECT_TRUE(MenuItem("&View", "&Toolbar")->isChecked());
}
