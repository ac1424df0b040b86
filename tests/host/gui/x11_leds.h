// Keyboard LEDs set directly on the X server, apart from any Qt code: Xlib's
// macros (KeyPress, None, Bool...) would clash with Qt's names.
#pragma once

namespace vardek {

// The Scroll_Lock key of the usual keymaps locks nothing, so its LED is set
// the way "xset led named" sets it, on the application's own connection.
bool SetScrollLockLed(bool on);

}  // namespace vardek
