// The emulator view: the bell button on P1.7 and the register rows.
#include <QDialog>
#include <QDockWidget>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "tests/host/gui/gui_fixture.h"
#include "tests/host/host_fixture.h"
#include "host/run/live_debug_session.h"
#include "host/run/machine_run.h"
#include "host/run/run_loop.h"

namespace vardek {

namespace {

void SendKey(QEvent::Type type, int key, bool autoRepeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(&View(), &event);
}

// The frame as the active window: its shortcuts work, it has the keyboard.
void ActivateFrame() {
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == &Frame(); }));
}

// A press is held through at least one slice; these tests run one before
// they let go, so that the release takes effect at once.
void RunOneSlice() { RunSlice(View(), Frame().run()); }

struct Text {
    QPoint at;  // top left corner
    QString text;
};

// The view as it paints itself now.
QImage Rendered() {
    QImage image(View().size(), QImage::Format_RGB32);
    View().render(&image);
    return image;
}

// The same area painted afresh with only the given texts on it.
QImage Expected(const std::vector<Text>& texts) {
    QImage image(View().size(), QImage::Format_RGB32);
    image.fill(View().palette().color(QPalette::Base));
    QPainter painter(&image);
    painter.setFont(View().font());
    painter.setPen(View().palette().color(QPalette::Text));
    for (const Text& t : texts) painter.drawText(QRect(t.at, QSize(400, 100)), Qt::AlignLeft | Qt::AlignTop, t.text);
    return image;
}

void SetRegisters(std::uint8_t tl0, std::uint8_t th0, std::uint8_t tcon, std::uint8_t p1) {
    machine.iram[sfr::TL0] = tl0;
    machine.iram[sfr::TH0] = th0;
    machine.iram[sfr::TCON] = tcon;
    machine.iram[sfr::P1] = p1;
}

}  // namespace

class EmulatorView : public WindowTest {};

TEST_F(EmulatorView, AnyKeyHeldPressesTheBellButtonAndOnlyP17Changes) {
    P1() = 0xA5;  // bell released, speaker high, other pins mixed
    QTest::keyPress(&View(), Qt::Key_A);
    EXPECT_EQ(P1(), 0x25);
    RunOneSlice();

    // Held down: auto-repeat sends release-press pairs, the button stays pressed.
    for (int i = 0; i < 3; ++i) {
        SendKey(QEvent::KeyRelease, Qt::Key_A, true);
        EXPECT_TRUE(ButtonPressed());
        SendKey(QEvent::KeyPress, Qt::Key_A, true);
        EXPECT_TRUE(ButtonPressed());
    }
    QTest::keyRelease(&View(), Qt::Key_A);
    EXPECT_EQ(P1(), 0xA5);

    // Keys that Qt would otherwise take for focus moves are bell keys too.
    for (int key : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        QTest::keyPress(&View(), static_cast<Qt::Key>(key));
        EXPECT_TRUE(ButtonPressed());
        RunOneSlice();
        QTest::keyRelease(&View(), static_cast<Qt::Key>(key));
        EXPECT_FALSE(ButtonPressed());
    }
    EXPECT_EQ(Frame().focusWidget(), &View());
}

TEST_F(EmulatorView, ReleasingOneOfTwoHeldKeysReleasesTheButton) {
    P1() = 0xFF;
    QTest::keyPress(&View(), Qt::Key_A);
    QTest::keyPress(&View(), Qt::Key_B);
    EXPECT_EQ(P1(), 0x7F);
    RunOneSlice();
    QTest::keyRelease(&View(), Qt::Key_B);
    EXPECT_EQ(P1(), 0xFF);
    QTest::keyRelease(&View(), Qt::Key_A);
    EXPECT_EQ(P1(), 0xFF);
}

// A key struck and let go before the next slice begins: that slice sees the
// button pressed from its first step to its last, and then it is released.
TEST_F(EmulatorView, AKeyTappedBetweenTwoSlicesIsSeenByTheWholeNextSlice) {
    Frame().run().Start(buttonToSpeakerFirmware);
    RunOneSlice();
    QTest::keyClick(&View(), Qt::Key_A);  // press and release, no slice in between
    EXPECT_TRUE(ButtonPressed()) << "the release waits for a slice";
    RunOneSlice();
    const std::uint8_t* half = audio.renderBuffer + (audio.firstHalf ? 0 : 882);
    EXPECT_TRUE(std::all_of(half, half + 882, [](std::uint8_t s) { return s == speakerLowSample; }))
        << "the firmware saw the button pressed through the slice";
    EXPECT_FALSE(ButtonPressed());
}

// A key pressed as a user presses it (its modifiers first, each a key of
// its own) and let go. The button is looked at between every two events
// the application handles meanwhile, a dialog the key opens being closed.
// Only keys that are neither modifiers, nor a shortcut's, nor typed with
// Alt (the menu bar's) press it.
struct Chord {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool presses;
};

bool ChordPressesTheButton(QWidget& target, const Chord& chord) {
    struct PinWatch : QObject {
        bool wentLow = false;
        bool eventFilter(QObject*, QEvent*) override {
            wentLow |= ButtonPressed();
            return false;
        }
    } watch;
    QTimer dialogCloser;
    QObject::connect(&dialogCloser, &QTimer::timeout, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
    });
    dialogCloser.start(1);
    qApp->installEventFilter(&watch);
    // With no text: QTest has none for AltGr or Super.
    QTest::sendKeyEvent(QTest::Press, &target, chord.key, QString(), chord.modifiers);
    QWidget* now = QApplication::focusWidget();
    QTest::sendKeyEvent(QTest::Release, now ? now : &target, chord.key, QString(), chord.modifiers);
    qApp->removeEventFilter(&watch);
    return watch.wentLow || ButtonPressed();
}

const Chord chords[] = {
    {"Shift alone", Qt::Key_Shift, Qt::NoModifier, false},
    {"Ctrl alone", Qt::Key_Control, Qt::NoModifier, false},
    {"Alt alone", Qt::Key_Alt, Qt::NoModifier, false},
    {"Meta alone", Qt::Key_Meta, Qt::NoModifier, false},
    {"AltGr alone", Qt::Key_AltGr, Qt::NoModifier, false},
    {"Super alone", Qt::Key_Super_L, Qt::NoModifier, false},
    {"Ctrl+O, the open dialog", Qt::Key_O, Qt::ControlModifier, false},
    {"F5, a shortcut", Qt::Key_F5, Qt::NoModifier, false},
    {"F10, a shortcut disabled while running", Qt::Key_F10, Qt::NoModifier, false},
    {"F9, a shortcut", Qt::Key_F9, Qt::NoModifier, false},
    {"Ctrl+C, the shortcut of a command that is never enabled", Qt::Key_C, Qt::ControlModifier, false},
    {"Ctrl+F10, a shortcut", Qt::Key_F10, Qt::ControlModifier, false},
    {"Shift+F11, a shortcut", Qt::Key_F11, Qt::ShiftModifier, false},
    {"Alt+Q, a mnemonic no menu has", Qt::Key_Q, Qt::AltModifier, false},
    {"a letter", Qt::Key_A, Qt::NoModifier, true},
    {"Shift+A", Qt::Key_A, Qt::ShiftModifier, true},
    {"Ctrl+Q, no shortcut", Qt::Key_Q, Qt::ControlModifier, true},
    {"Escape", Qt::Key_Escape, Qt::NoModifier, true},
};

TEST_F(EmulatorView, ModifiersShortcutsAndMenuKeysLeaveTheButtonAlone) {
    ActivateFrame();
    for (const Chord& chord : chords) {
        SCOPED_TRACE(chord.name);
        View().setFocus();
        RunOneSlice();  // a tap's release happens at once
        P1() = 0xFF;
        EXPECT_EQ(ChordPressesTheButton(View(), chord), chord.presses);
        RunOneSlice();
        EXPECT_FALSE(ButtonPressed()) << "every key let go";
    }
}

// A key held stays held while modifiers come and go.
TEST_F(EmulatorView, AModifiersReleaseLeavesAHeldKeyPressed) {
    QTest::keyPress(&View(), Qt::Key_A);
    RunOneSlice();
    QTest::keyPress(&View(), Qt::Key_Shift);
    QTest::keyRelease(&View(), Qt::Key_Shift);
    EXPECT_TRUE(ButtonPressed());
    QTest::keyRelease(&View(), Qt::Key_A);
    EXPECT_FALSE(ButtonPressed());
}

// Each way the keyboard leaves the window while a key is held, the press
// seen by no slice yet (as while the firmware is paused): the key's release
// will go elsewhere, so the button is let go at once.
struct KeyboardTaker {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> take;  // what now has the keyboard
};

std::unique_ptr<QWidget> ActivatedWindow(std::unique_ptr<QWidget> window) {
    window->show();
    window->activateWindow();
    // A dialog shares its parent's activation: wait for the switch itself.
    EXPECT_TRUE(QTest::qWaitFor([&window] { return QApplication::activeWindow() == window.get(); }));
    return window;
}

const KeyboardTaker keyboardTakers[] = {
    {"a dialog of the window", [] { return ActivatedWindow(std::make_unique<QDialog>(&Frame())); }},
    {"another window", [] { return ActivatedWindow(std::make_unique<QWidget>()); }},
    {"a menu",
     [] {
         auto menu = std::make_unique<QMenu>(&Frame());
         menu->addAction(QStringLiteral("Item"));
         menu->popup(Frame().geometry().center());
         return std::unique_ptr<QWidget>(std::move(menu));
     }},
};

TEST_F(EmulatorView, LosingTheKeyboardReleasesAHeldButtonAtOnce) {
    Frame().debugSession().Pause();
    for (const KeyboardTaker& taker : keyboardTakers) {
        SCOPED_TRACE(taker.name);
        ActivateFrame();
        View().setFocus();
        P1() = 0xFF;
        QTest::keyPress(&View(), Qt::Key_A);
        ASSERT_TRUE(ButtonPressed());
        const std::unique_ptr<QWidget> taken = taker.take();
        EXPECT_FALSE(ButtonPressed()) << "no slice ran, yet no key is held here any more";
        QTest::keyRelease(taken.get(), Qt::Key_A);
    }
}

TEST_F(EmulatorView, PaintsTheFourRowsWithTheirTopLeftCornersAtTheirPoints) {
    const std::vector<Text> labels = {
        {{10, 10}, "TL0  = "}, {{10, 30}, "TH0  = "}, {{10, 50}, "TCON = "}, {{10, 80}, "P1    = "}};
    auto rows = [&labels](QString tl0, QString th0, QString tcon, QString p1) {
        std::vector<Text> texts = labels;
        texts.insert(texts.end(), {{{60, 10}, tl0}, {{60, 30}, th0}, {{60, 50}, tcon}, {{60, 80}, p1}});
        return texts;
    };

    SetRegisters(7, 200, 0x50, 0xFF);
    EXPECT_EQ(Rendered(), Expected(rows("7", "200", "50", "ff")));

    SetRegisters(0, 255, 0xAB, 0x7F);
    EXPECT_EQ(Rendered(), Expected(rows("0", "255", "ab", "7f")));

    // Shorter values after longer ones: no digit of the old value is left.
    SetRegisters(7, 200, 0x50, 0xFF);
    EXPECT_EQ(Rendered(), Expected(rows("7", "200", "50", "ff")));
}

// Fifty slices a second each end in DrawRegisters: it asks for a paint only
// when a value changed, and the paint comes with the next event turn.
TEST_F(EmulatorView, DrawRegistersPaintsOnlyAChangeAndNotAtOnce) {
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    View().DrawRegisters();         // the view shows the machine as it stands
    QApplication::processEvents();  // the counting firmware leaves the four registers alone
    View().installEventFilter(&counter);
    View().DrawRegisters();
    EXPECT_EQ(counter.paints, 0) << "painted at once";
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0) << "painted what had not changed";

    SetRegisters(1, 2, 3, 4);
    View().DrawRegisters();
    View().DrawRegisters();
    EXPECT_EQ(counter.paints, 0) << "painted at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 1000));
    EXPECT_EQ(counter.paints, 1);
    View().removeEventFilter(&counter);
}

// A slice that changes one value has that value drawn again over the room
// of its old and new digits, and nothing else of the view.
TEST_F(EmulatorView, AChangedValueIsDrawnAloneWhereItsDigitsStand) {
    struct PaintedRegion : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } paints;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    SetRegisters(7, 200, 0x00, 0xFF);  // the timers stopped: the slices leave the values alone
    View().DrawRegisters();
    QApplication::processEvents();
    View().installEventFilter(&paints);

    SetRegisters(7, 5, 0x00, 0xFF);  // TH0 from "200" to "5"
    View().DrawRegisters();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !paints.painted.isEmpty(); }, 1000));
    View().removeEventFilter(&paints);
    const QRect painted = paints.painted.boundingRect();
    const QFontMetrics metrics(View().font());
    const QRect th0Value(60, 30, metrics.horizontalAdvance(QStringLiteral("200")), metrics.height());
    EXPECT_TRUE(painted.contains(th0Value)) << "the old digits are painted over";
    EXPECT_LT(painted.width(), 4 * th0Value.width()) << "more than the value was painted";
    EXPECT_GE(painted.left(), 50) << "the label was painted again";
    EXPECT_GE(painted.top(), 20) << "TL0's row was painted again";
    EXPECT_LT(painted.bottom(), 50) << "TCON's row was painted again";
    EXPECT_EQ(Rendered(), Expected({{{10, 10}, "TL0  = "},
                                    {{10, 30}, "TH0  = "},
                                    {{10, 50}, "TCON = "},
                                    {{10, 80}, "P1    = "},
                                    {{60, 10}, "7"},
                                    {{60, 30}, "5"},
                                    {{60, 50}, "0"},
                                    {{60, 80}, "ff"}}));
}

}  // namespace vardek

namespace vardek {

namespace {

QDockWidget& Dock(const char* name) { return *Frame().findChild<QDockWidget*>(QString::fromLatin1(name)); }

template <typename Widget>
Widget* InDock(const char* dockName) {
    QDockWidget& dock = Dock(dockName);
    dock.show();
    return dock.findChild<Widget*>();
}

// A place the keyboard can be in the window, and whether a key there rings.
struct KeyPlace {
    const char* name;
    std::function<QWidget*()> focus;  // gives the keyboard to the place; the widget that has it
    bool rings;
};

QWidget* Focused(QWidget* widget) {
    widget->setFocus();
    return widget;
}

QWidget* CellBeingEdited() {
    auto* table = InDock<QTableWidget>("registersDock");
    table->setFocus();
    table->editItem(table->item(0, 1));
    return QApplication::focusWidget();
}

QWidget* SpinBoxInADock() {
    auto* dock = new QDockWidget(QStringLiteral("Spin"), &Frame());
    auto* spin = new QSpinBox(dock);
    dock->setWidget(spin);
    Frame().addDockWidget(Qt::BottomDockWidgetArea, dock);
    return Focused(spin);
}

QWidget* FloatingDocksTable() {
    auto* table = InDock<QTableWidget>("registersDock");
    QDockWidget* dock = &Dock("registersDock");
    dock->setFloating(true);
    dock->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([dock] { return QApplication::activeWindow() == dock; }));
    return Focused(table);
}

const KeyPlace keyPlaces[] = {
    {"the view", [] { return Focused(&View()); }, true},
    {"the Source text", [] { return Focused(InDock<QPlainTextEdit>("sourceDock")); }, true},
    {"the Registers table", [] { return Focused(InDock<QTableWidget>("registersDock")); }, true},
    {"the Disassembly list", [] { return Focused(InDock<QListWidget>("disassemblyDock")); }, true},
    {"the Registers table floating", FloatingDocksTable, true},
    {"the Breakpoints field", [] { return Focused(InDock<QLineEdit>("breakpointsDock")); }, false},
    {"a Registers cell being edited", CellBeingEdited, false},
    {"a spin box", SpinBoxInADock, false},
};

}  // namespace

TEST_F(EmulatorView, KeysRingWhereverTheKeyboardIsButInAFieldThatTakesText) {
    for (const KeyPlace& place : keyPlaces) {
        SCOPED_TRACE(place.name);
        ActivateFrame();
        QWidget* keyboard = place.focus();
        ASSERT_TRUE(QTest::qWaitFor([keyboard] { return QApplication::focusWidget() == keyboard; }));
        RunOneSlice();
        P1() = 0xFF;
        QTest::keyPress(keyboard, Qt::Key_B);
        EXPECT_EQ(ButtonPressed(), place.rings);
        RunOneSlice();
        QTest::keyRelease(keyboard, Qt::Key_B);
        EXPECT_FALSE(ButtonPressed());
    }
}

// The keyboard moved from the view into a field that takes text: the held
// key's release may come while the field has it, or never.
TEST_F(EmulatorView, AFieldThatTakesTheKeyboardLetsTheButtonGo) {
    ActivateFrame();
    QTest::keyPress(&View(), Qt::Key_B);
    ASSERT_TRUE(ButtonPressed());
    InDock<QLineEdit>("breakpointsDock")->setFocus();
    EXPECT_FALSE(ButtonPressed());
}

}  // namespace vardek
