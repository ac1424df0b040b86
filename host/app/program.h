// vardek without its window: the command line, the choice of image and the
// headless render. The window, when the build has one, is handed in, so that
// every build has the same program around it.
#pragma once

#include "host/image/firmware_image.h"
#include "host/run/machine_setup.h"
#include "host/app/windowed.h"

namespace vardek {

using WindowedRun = int (*)(int& argc, char** argv, const FirmwareImage& image, const MachineSetup& setup,
                            GivenSetup given, const WindowGuestFactory& guest, std::unique_ptr<SerialPty> terminal);

// The whole program; returns the process exit status (0 done, 1 failed,
// 2 bad arguments).
int VardekMain(int argc, char** argv, WindowedRun runWindowed);

}  // namespace vardek
