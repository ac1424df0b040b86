// The windowed emulator: the Qt application, main frame and view.
#pragma once

#include "firmware_image.h"

// Runs the window until it is closed; returns the process exit status.
// The view's creation sets up, in this order: InitAudio, InitMachine, the
// image into program memory, pc = 0.
int RunWindowed(int& argc, char** argv, const FirmwareImage& image);
