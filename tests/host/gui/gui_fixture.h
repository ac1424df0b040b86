// What the window tests share: the running application and its parts.
#pragma once

#include <QApplication>
#include <QTest>
#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "host/gui/emulator_view.h"
#include "core/machine.h"
#include "host/gui/main_frame.h"
#include "host/gui/vardek_app.h"

namespace vardek {

// INC R0; SJMP back to it: R0 changes with every other step.
inline constexpr std::array<std::uint8_t, 3> countR0Loop = {0x08, 0x80, 0xFD};

// What the host says about the test image: as long as a message about an
// image deep inside a home folder, wider than the screen.
inline const std::string testImageMessage =
    "Test image: 3 bytes, as if from /home/" + std::string(160, 'x') + "/i8051/C51/HEX/I892051.TSK";

// Failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

inline CVardekApp& App() { return *static_cast<CVardekApp*>(QApplication::instance()); }
inline CMainFrame& Frame() { return *App().mainFrame; }
inline CEmulatorView& View() { return Frame().view(); }

inline std::uint8_t& P1() { return machine.iram[sfr::P1]; }
inline bool ButtonPressed() { return (P1() & p1::Button) == 0; }

}  // namespace vardek
