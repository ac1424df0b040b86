// The windowed emulator. A build with the Qt windows runs them; a build
// without them (no_window.cpp) says so and fails.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/image/firmware_image.h"
#include "host/run/machine_setup.h"
#include "host/run/serial_pty.h"

namespace vardek {

class LiveDebugSession;

// What the window lends a guest that drives it from outside (the debug
// adapter of vardek --dap --window).
class WindowHost {
public:
    virtual ~WindowHost() = default;
    // The debugger over the window's live machine.
    virtual LiveDebugSession& debugSession() = 0;
    // Runs `image` from reset on `setup`'s machine, as opening it in the
    // window would; why it cannot run, or empty when it runs.
    virtual std::string StartImage(const FirmwareImage& image, const MachineSetup& setup) = 0;
};

// Runs on the window's thread, a turn after each of the window's own.
class WindowGuest {
public:
    virtual ~WindowGuest() = default;
    // False once the guest is done: the window then closes.
    virtual bool Turn() = 0;
};

// Called once the window and its machine exist; none: no guest.
using WindowGuestFactory = std::function<std::unique_ptr<WindowGuest>(WindowHost&)>;

// Runs the window until it is closed; returns the process exit status.
// The view's creation sets up, in this order: InitAudio, InitMachine for
// `setup` (the image's last machine for what was not `given`), the image
// into program memory, pc = 0. `terminal`, if given, is joined to the
// machine's serial port and pumped every turn.
int RunWindowed(int& argc, char** argv, const FirmwareImage& image, const MachineSetup& setup, GivenSetup given,
                const WindowGuestFactory& guest, std::unique_ptr<SerialPty> terminal);

}  // namespace vardek
