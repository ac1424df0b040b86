// vardek: runs doorbell firmware in a window in real time, or renders its
// sound to a WAV file headless.
#include "program.h"
#include "windowed.h"

int main(int argc, char** argv) { return VardekMain(argc, argv, RunWindowed); }
