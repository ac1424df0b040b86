// On a real X server (an Xvfb of the test's own): the keyboard's lock LEDs
// as the server keeps them, read directly and shown in the lock panes.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "host/gui/keyboard_locks.h"
#include "host/gui/lock_panes.h"
#include "tests/host/gui/virtual_display.h"
#include "tests/host/gui/x11_leds.h"

namespace vardek {

void PrintTo(const KeyboardLocks& locks, std::ostream* out) {
    *out << "{caps " << locks.caps << ", num " << locks.num << ", scroll " << locks.scroll << "}";
}

namespace {

// Presses and releases a key on the server's keyboard, as a user would.
bool Tap(const std::string& key) { return test_support::Run(test_support::Command({XDOTOOL_PROGRAM, "key", key})).Succeeded(); }

}  // namespace

TEST(X11KeyboardLocks, TheReaderFollowsEachLockKey) {
    const KeyboardLockReader reader;
    ASSERT_EQ(reader.Read(), KeyboardLocks{});  // a new server starts with every lock off
    struct Step {
        const char* what;
        std::function<bool()> make;
        KeyboardLocks after;
    };
    const Step steps[] = {
        {"Caps_Lock", [] { return Tap("Caps_Lock"); }, {.caps = true, .num = false, .scroll = false}},
        {"Num_Lock", [] { return Tap("Num_Lock"); }, {.caps = true, .num = true, .scroll = false}},
        {"Scroll Lock LED on", [] { return SetScrollLockLed(true); }, {.caps = true, .num = true, .scroll = true}},
        {"Caps_Lock", [] { return Tap("Caps_Lock"); }, {.caps = false, .num = true, .scroll = true}},
        {"Num_Lock", [] { return Tap("Num_Lock"); }, {.caps = false, .num = false, .scroll = true}},
        {"Scroll Lock LED off", [] { return SetScrollLockLed(false); }, {.caps = false, .num = false, .scroll = false}},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(step.make()) << step.what;
        EXPECT_EQ(reader.Read(), step.after) << "after " << step.what;
    }
}

// A key stroke in the window refreshes the panes at once; a lock changed
// elsewhere shows at the next turn of the timer.
TEST(X11KeyboardLocks, PanesShowTheLocksThatAreOn) {
    QStatusBar bar;
    QWidget keys;
    const LockPanes panes(bar, keys);
    QLabel* caps = bar.findChild<QLabel*>("capsLockPane");
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(caps->text(), "");

    ASSERT_TRUE(Tap("Caps_Lock"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_CapsLock, Qt::NoModifier);
    QApplication::sendEvent(&keys, &release);
    EXPECT_EQ(caps->text(), "CAP");

    ASSERT_TRUE(Tap("Caps_Lock"));
    EXPECT_TRUE(QTest::qWaitFor([caps] { return caps->text().isEmpty(); }, 5000));
}

}  // namespace vardek

using namespace vardek;

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    const VirtualDisplay display;
    if (display.name().empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
