// vardek: runs doorbell firmware in a window in real time, or renders its
// sound to a WAV file headless.
#include "host/app/program.h"
#include "host/app/windowed.h"

int main(int argc, char** argv) { return vardek::VardekMain(argc, argv, vardek::RunWindowed); }
