// The keyboard's Caps, Num and Scroll Lock, as the window system keeps them.
#pragma once

#include <optional>

struct _XDisplay;

namespace vardek {

struct KeyboardLocks {
    bool caps = false;
    bool num = false;
    bool scroll = false;
    bool operator==(const KeyboardLocks&) const = default;
};

// Reads the lock LEDs from the X server when the application runs on X11.
// Qt itself has no lock state, so on other platforms there is nothing to read.
class KeyboardLockReader {
public:
    // Finds the three indicators by name in the server's keymap, once.
    KeyboardLockReader();

    // One request to the server; nothing where the platform is not X11.
    std::optional<KeyboardLocks> Read() const;

private:
    _XDisplay* display = nullptr;
    unsigned capsBit = 0;
    unsigned numBit = 0;
    unsigned scrollBit = 0;
};

}  // namespace vardek
