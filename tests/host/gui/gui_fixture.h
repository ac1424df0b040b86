// What the window tests share: the running application and its parts.
#pragma once

#include <QApplication>
#include <QTest>
#include <array>
#include <cstdint>

#include "emulator_view.h"
#include "machine.h"
#include "main_frame.h"
#include "vardek_app.h"

// INC R0; SJMP back to it: R0 changes with every other step.
inline constexpr std::array<std::uint8_t, 3> countR0Loop = {0x08, 0x80, 0xFD};

inline CVardekApp& App() { return *static_cast<CVardekApp*>(QApplication::instance()); }
inline CMainFrame& Frame() { return *App().mainFrame; }
inline CEmulatorView& View() { return Frame().view(); }

inline std::uint8_t& P1() { return machine.iram[sfr::P1]; }
inline bool ButtonPressed() { return (P1() & p1::Button) == 0; }
