// The debugger's command language, one command a line, with its answers as
// text: what `vardek --console` reads and writes, and what any other front
// end that takes typed commands (a window's console, a debug adapter's
// evaluate) runs, so the commands mean the same everywhere.
//
//   step [N]  next  finish  run [N]
//   break ADDR  break FILE.c:LINE  watch ADDR  watch stack [off]  delete N
//   info break  info stack
//   regs  dis [ADDR] [COUNT]  dump iram|sfr|xram|code ADDR [LEN]
//   set iram|sfr|xram|code ADDR BYTE...  set pc ADDR
//   bt  frame N  info locals  print NAME  set var NAME VALUE
//   press  release  reset  load IMAGE  quit
//   serial  send TEXT  send BYTE...   (the AT89C2051's serial port)
//   pin NAME 0|1|free  analog p1.0|p1.1 VOLTS  pins   (the AT89C2051's pins)
//   run-for SECONDS  expect WHAT VALUE   (firmware tests: see console_checks.cpp)
//   vcd start FILE  vcd stop   (the pins' changes as a Value Change Dump)
//
// Numbers are C literals: 31, 0x1f, 037. Every one is range-checked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/debugger/call_stack.h"
#include "host/debugger/debugger.h"
#include "host/debugger/timed_run.h"
#include "host/debugger/variables.h"
#include "host/logic/vcd_file.h"

namespace vardek {

struct CommandOutput {
    std::vector<std::string> lines;  // a failed command gives one, "error: ..."
    bool quit = false;
    // An expect that did not hold: its one line says what was found.
    bool checkFailed = false;
};

class CommandInterpreter {
public:
    // Without `timedRunner` there is no run-for and no expect tone.
    explicit CommandInterpreter(Debugger& debugger, TimedRunner* timedRunner = nullptr)
        : debugger_(debugger), timedRunner_(timedRunner) {}
    // Runs one line. Blank lines and lines starting with '#' do nothing.
    CommandOutput Execute(std::string_view line);
    // Whether Execute takes `line` for a command of its language, right or
    // wrong in its arguments: it starts with a command's name, or it is
    // blank or a comment.
    static bool Knows(std::string_view line);

    // How `run [N]` runs, when not by the debugger's own Run: the console
    // keeps the firmware to the wall clock while a pseudo-terminal is
    // joined to its serial port.
    using RunRequest = std::function<StopEvent(Debugger&, std::uint64_t maxSteps)>;
    void SetRunRequest(RunRequest run) { runRequest_ = std::move(run); }

private:
    struct Arguments;
    using Handler = void (CommandInterpreter::*)(const Arguments&, CommandOutput&);
    struct Command {
        std::string_view name;
        std::string_view usage;
        std::size_t leastArguments;
        std::size_t mostArguments;
        Handler handler;
    };
    static const Command commands[];

    void StepCommand(const Arguments&, CommandOutput&);
    void NextCommand(const Arguments&, CommandOutput&);
    void FinishCommand(const Arguments&, CommandOutput&);
    void RunCommand(const Arguments&, CommandOutput&);
    void BreakCommand(const Arguments&, CommandOutput&);
    void WatchCommand(const Arguments&, CommandOutput&);
    void WatchStackCommand(const Arguments&, CommandOutput&);
    void DeleteCommand(const Arguments&, CommandOutput&);
    void InfoCommand(const Arguments&, CommandOutput&);
    void RegsCommand(const Arguments&, CommandOutput&);
    void DisCommand(const Arguments&, CommandOutput&);
    void DumpCommand(const Arguments&, CommandOutput&);
    void SetCommand(const Arguments&, CommandOutput&);
    void PressCommand(const Arguments&, CommandOutput&);
    void ReleaseCommand(const Arguments&, CommandOutput&);
    void ResetCommand(const Arguments&, CommandOutput&);
    void LoadCommand(const Arguments&, CommandOutput&);
    void QuitCommand(const Arguments&, CommandOutput&);
    void BacktraceCommand(const Arguments&, CommandOutput&);
    void FrameCommand(const Arguments&, CommandOutput&);
    void PrintCommand(const Arguments&, CommandOutput&);
    void SetVariableCommand(const Arguments&, CommandOutput&);
    void LocalsCommand(CommandOutput&);
    void SerialCommand(const Arguments&, CommandOutput&);
    void SendCommand(const Arguments&, CommandOutput&);
    void PinCommand(const Arguments&, CommandOutput&);
    void AnalogCommand(const Arguments&, CommandOutput&);
    void PinsCommand(const Arguments&, CommandOutput&);
    void VcdCommand(const Arguments&, CommandOutput&);
    void RunForCommand(const Arguments&, CommandOutput&);
    void ExpectCommand(const Arguments&, CommandOutput&);
    void CoverageCommand(const Arguments&, CommandOutput&);
    void ProfileCommand(const Arguments&, CommandOutput&);
    // The forms of expect; each leaves one line: "ok: ..." or what was found.
    void ExpectTone(const Arguments&, CommandOutput&);
    void ExpectSerial(const Arguments&, CommandOutput&);
    void ExpectLine(const Arguments&, CommandOutput&);
    void ExpectMemory(const Arguments&, CommandOutput&);
    void ExpectValue(const Arguments&, CommandOutput&);

    // The frame `frame N` chose, until the machine moves on.
    const StackFrame& SelectedFrame();

    Debugger& debugger_;
    TimedRunner* timedRunner_;
    std::vector<StackFrame> frames_;
    std::uint64_t framesRevision_ = 0;  // the debugger's Revision() they were taken at
    std::size_t selectedFrame_ = 0;
    // Steps and pc when they were taken: the chosen frame holds while these do.
    std::pair<std::uint64_t, std::uint16_t> framesTakenAt_{~std::uint64_t{0}, 0};
    // The number of the first sent byte `serial` has not shown.
    std::uint64_t serialShown_ = 0;
    RunRequest runRequest_;
    // Between vcd start and vcd stop: the file the pins' changes stream to,
    // taken after every command. One not stopped is never written.
    std::unique_ptr<VcdFile> vcd_;
    // The number of the first sent byte expect serial has not matched.
    std::uint64_t serialExpected_ = 0;
};

// "#1  0x0084 in first at frames.c:22"; "(interrupted)" after a frame an
// interrupt left.
std::string DescribeFrame(const StackFrame& frame, std::size_t index);

// "base = 100 (int, data 0x09)", "factor = 2 (unsigned char, r7; may be
// stale)", "p = {low = 7, high = -2} (struct pair, data 0x0b)".
std::string DescribeVariable(const Variable& variable, const debug_info::DebugInfo& info);

// "breakpoint 1, 12 steps, pc 0x0068 in twice at prog.c:13": why a run
// stopped and where.
std::string DescribeStop(const StopEvent& event, const Debugger& debugger);

// "1 break 0x0068 enabled", "2 break prog.c:26 0x007c 0x0093 enabled",
// "3 watch 0x90 P1 disabled".
std::string DescribeBreakpoint(const Breakpoint& breakpoint);

// What loading an image says: "loaded NAME, N bytes", then the debug
// file's line ("note: ..." when it cannot be used).
std::vector<std::string> DescribeLoad(const std::string& imageName, std::size_t bytes,
                                      const Debugger::DebugFileStatus& status);

// 16 bytes a line, hex then ASCII: "0020: 00 01 ... 0f  ................".
std::vector<std::string> HexDumpLines(MemorySpace space, std::uint32_t address, std::span<const std::uint8_t> bytes);

// The AT89C2051's serial port as every front end shows it. Its rate and
// frame ("9600 8N1"), then a warning when the rate is more than 2 % off
// the nearest standard one.
std::vector<std::string> SerialRateLines(std::uint32_t crystalHz);

// The bytes of `text` with its C escapes; throws DebugError for an escape
// C does not know or one left unfinished.
std::vector<std::uint8_t> EscapedBytes(std::string_view text);

// Queues `bytes` for RXD and says so: "queued 3 bytes for RXD, 3
// waiting". Throws DebugError, queuing nothing, on the designed machine
// or when the queue has no room for all of them.
std::string QueueForRxd(std::span<const std::uint8_t> bytes);

}  // namespace vardek
