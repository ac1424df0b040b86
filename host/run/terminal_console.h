// The console with a pseudo-terminal joined to the part's serial port: its
// `run` keeps the firmware to the wall clock, slice by slice as the window
// runs it, so that the terminal's bytes arrive while the firmware runs,
// and the terminal is pumped every slice, as its bytes come, and after
// every command.
#pragma once

#include <cstdint>

#include "host/debugger/console.h"

namespace vardek {

class MachineRun;

class TerminalConsoleLink final : public ConsoleLink {
public:
    // `run` outlives the link and has its terminal joined (JoinTerminal).
    explicit TerminalConsoleLink(MachineRun& run) : run_(run) {}

    StopEvent Run(Debugger& debugger, std::uint64_t maxSteps) override;
    void CommandDone() override;

private:
    MachineRun& run_;
};

}  // namespace vardek
