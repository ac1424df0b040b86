// A build without the Qt windows: only the headless modes can run.
#include <iostream>

#include "windowed.h"

int RunWindowed(int&, char**, const FirmwareImage&, const MachineSetup&, const WindowGuestFactory&) {
    std::cerr << "vardek: this build has no window; use --render OUT.wav --seconds S.\n";
    return 1;
}
