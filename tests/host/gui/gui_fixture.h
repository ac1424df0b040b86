// What the window tests share: the application object of the process, and
// the fixture that gives each test a frame of its own.
#pragma once

#include <QApplication>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "core/machine.h"
#include "host/gui/emulator_view.h"
#include "host/gui/main_frame.h"
#include "host/gui/stored_settings.h"
#include "host/gui/vardek_app.h"
#include "host/sound/audio_output.h"
#include "host/sound/live_audio.h"

namespace vardek {

// INC R0; SJMP back to it: R0 changes with every other step.
inline constexpr std::array<std::uint8_t, 3> countR0Loop = {0x08, 0x80, 0xFD};

// What the host says about the test image: as long as a message about an
// image deep inside a home folder, wider than the screen.
inline const std::string testImageMessage =
    "Test image: 3 bytes, as if from /home/" + std::string(160, 'x') + "/i8051/C51/HEX/I892051.TSK";

inline FirmwareImage CountingFirmware() {
    FirmwareImage image;
    image.bytes = {countR0Loop.begin(), countR0Loop.end()};
    image.statusText = testImageMessage;
    return image;
}

// The text in `column` of the table's row whose first cell reads `first`;
// empty when there is none.
inline QString CellOfRow(QTableWidget& table, const QString& first, int column) {
    for (int row = 0; row < table.rowCount(); ++row)
        if (table.item(row, 0) && table.item(row, 0)->text() == first && table.item(row, column))
            return table.item(row, column)->text();
    return {};
}

// Failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

inline CVardekApp& App() { return *static_cast<CVardekApp*>(QApplication::instance()); }
inline CMainFrame& Frame() { return *App().mainFrame; }
inline CEmulatorView& View() { return Frame().view(); }

inline std::uint8_t& P1() { return machine.iram[sfr::P1]; }
inline bool ButtonPressed() { return (P1() & p1::Button) == 0; }

// The machine and the audio state as at program start, and no stored
// settings. The sound output opens once per program: it stays, playing,
// with no glitch counted and the first slice to render the second half.
inline void StartAfresh() {
    std::filesystem::remove(stored_settings::FilePath());
    machine = MachineState{};
    if (audio.live) {
        audio.live->Resume();
        audio.live->glitches() = GlitchLog{};
    }
    audio.firstHalf = true;
}

// A test on a frame of its own, built as vardek builds it at start-up on
// the counting firmware, shown and running; it goes with the test.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartAfresh();
        App().InitInstance(CountingFirmware());
    }
    void TearDown() override { App().ExitInstance(); }
};

// A window test whose frame is the active window, the keyboard on the view:
// the frame's shortcuts work while it is.
class ActiveWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        View().setFocus();
        QApplication::processEvents();  // an idle turn brings the actions up to date
    }
};

}  // namespace vardek
