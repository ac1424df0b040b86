/*
 * Switches the server's named Scroll Lock indicator through Xkb.
 */
#include "tests/host/gui/x11_leds.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>

namespace vardek {

bool SetScrollLockLed(bool on) {
    Display* display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    const Atom name = XInternAtom(display, "Scroll Lock", False);
    const bool set = XkbSetNamedIndicator(display, name, True, on, False, nullptr);
    // Xlib may still buffer the request; waiting until the server has processed it lets callers
    // read the new state immediately.
    XSync(display, False);
    return set;
}

}  // namespace vardek
