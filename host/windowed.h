// The windowed emulator. A build with the Qt windows runs them; a build
// without them (no_window.cpp) says so and fails.
#pragma once

#include "firmware_image.h"
#include "machine_setup.h"

// Runs the window until it is closed; returns the process exit status.
// The view's creation sets up, in this order: InitAudio, InitMachine for
// `setup`, the image into program memory, pc = 0.
int RunWindowed(int& argc, char** argv, const FirmwareImage& image, const MachineSetup& setup);
