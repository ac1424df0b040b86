// vardek --dap: the firmware debugger as a Debug Adapter Protocol server
// on a pair of file descriptors (standard input and output), so that an
// editor drives it. It translates requests into calls of the one Debugger
// the console and the window use, and the Debugger's stops into events.
//
// Threads: a reader thread takes messages off the input and queues them;
// it asks a running Debugger to pause when a pause or disconnect request
// comes, or the input ends. A writer thread writes the queued output as
// fast as the client reads it. Everything else, the Debugger and the
// requests, belongs to the thread that serves the session: the caller of
// RunDebugAdapter, or the window's. Both queues are bounded: a client that
// stops reading its answers is, in time, no longer read from.
#pragma once

#include <memory>

#include "host/app/windowed.h"

namespace vardek {

// Serves one session until disconnect or the end of the input; returns
// the exit status (0).
int RunDebugAdapter(int inputFd, int outputFd);

// vardek --dap --window: the same server over the window's debugger,
// served a turn at a time from the window's idle turns. The window's own
// Debug menu stays in use; its stops and continues reach the client too.
std::unique_ptr<WindowGuest> AttachDebugAdapter(int inputFd, int outputFd, WindowHost& window);

}  // namespace vardek
