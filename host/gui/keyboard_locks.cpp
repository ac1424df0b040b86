#include "host/gui/keyboard_locks.h"

#include <QGuiApplication>

// Xlib last: its macros (None, Bool, KeyPress...) would clash with Qt's names.
#include <X11/XKBlib.h>

namespace vardek {

namespace {

Display* X11Display() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// The indicator's bit in the server's indicator state; 0 when the keymap
// has no indicator of that name.
unsigned IndicatorBit(Display* display, const char* name) {
    int index = -1;
    const Atom atom = XInternAtom(display, name, False);
    if (!XkbGetNamedIndicator(display, atom, &index, nullptr, nullptr, nullptr)) return 0;
    return index >= 0 && index < XkbNumIndicators ? 1u << index : 0;
}

}  // namespace

KeyboardLockReader::KeyboardLockReader() : display(X11Display()) {
    if (!display) return;
    capsBit = IndicatorBit(display, "Caps Lock");
    numBit = IndicatorBit(display, "Num Lock");
    scrollBit = IndicatorBit(display, "Scroll Lock");
}

std::optional<KeyboardLocks> KeyboardLockReader::Read() const {
    unsigned state = 0;
    if (!display || XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success) return std::nullopt;
    return KeyboardLocks{(state & capsBit) != 0, (state & numBit) != 0, (state & scrollBit) != 0};
}

}  // namespace vardek
