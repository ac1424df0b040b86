// A build without the Qt windows: only the headless modes can run.
#include <iostream>

#include "host/app/windowed.h"

namespace vardek {

int RunWindowed(int&, char**, const FirmwareImage&, const MachineSetup&, GivenSetup, const WindowGuestFactory&,
                std::unique_ptr<SerialPty>) {
    std::cerr << "vardek: this build has no window; use --render OUT.wav --seconds S.\n";
    return 1;
}

}  // namespace vardek
