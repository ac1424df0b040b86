#include "host/debugger/console_commands.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <cstdio>
#include <stdexcept>

#include "host/text/c_literal.h"
#include "host/text/count_text.h"
#include "host/text/hex_text.h"
#include "host/text/serial_text.h"
#include "core/pins.h"
#include "core/power.h"
#include "core/serial_port.h"
#include "host/text/decimal_text.h"
#include "host/text/no_case.h"
#include "host/debugger/coverage_file.h"
#include "host/debugger/profile_file.h"
#include "host/files/replacing_file.h"
#include "host/image/image_file.h"
#include "host/debugger/registers.h"

namespace vardek {

namespace {

// Longer runs than this are surely a typing slip; a run can be paused.
constexpr std::uint64_t maxRunSteps = 1'000'000'000'000;
constexpr std::uint64_t maxDisassemblyLines = 1000;
constexpr std::uint64_t defaultDisassemblyLines = 10;
constexpr std::uint32_t defaultDumpBytes = 64;
constexpr std::uint64_t maxSourceLine = 1'000'000;

// A command that cannot run: its message, one sentence.
class CommandError : public DebugError {
public:
    using DebugError::DebugError;
};

[[noreturn]] void Fail(const std::string& message) { throw CommandError(message); }

std::string Quote(std::string_view text) {
    std::string quoted = "'";
    return quoted.append(text).append("'");
}

std::string NumberText(std::uint64_t value, int hexDigits) {
    return hexDigits > 0 ? HexText(static_cast<std::uint32_t>(value), hexDigits) : std::to_string(value);
}

// `what` from `first` to `last`, or a sentence saying what is wrong. The
// range is told in hex with `hexDigits`, in decimal without.
std::uint64_t Number(std::string_view text, std::string_view what, std::uint64_t first, std::uint64_t last,
                     int hexDigits = 0) {
    const std::optional<std::uint64_t> value = ParseCLiteral(text);
    const std::string range = " from " + NumberText(first, hexDigits) + " to " + NumberText(last, hexDigits);
    if (!value) Fail(Quote(text) + " is not a number; the " + std::string(what) + " is a number" + range + ".");
    if (*value < first || *value > last) {
        Fail("The " + std::string(what) + " " + std::string(text) + " is out of range: it goes" + range + ".");
    }
    return *value;
}

std::uint16_t CodeAddress(std::string_view text) {
    return static_cast<std::uint16_t>(Number(text, "code address", 0, 0xFFFF, 4));
}

MemorySpace SpaceArgument(std::string_view text) {
    if (auto space = MemorySpaceNamed(text)) return *space;
    Fail(Quote(text) + " is not a memory space; say iram, sfr, xram or code.");
}

std::uint32_t AddressIn(MemorySpace space, std::string_view text) {
    const MemorySpaceInfo info = InfoOf(space);
    return static_cast<std::uint32_t>(
        Number(text, std::string(info.name) + " address", info.first, info.last, info.addressDigits));
}

std::string DataAddressText(std::uint8_t address) {
    std::string text = HexText(address, 2);
    if (auto name = SfrName(address)) text += " " + std::string(*name);
    return text;
}

std::string LocationText(const Debugger& debugger, std::uint16_t pc) {
    std::string text = "pc " + HexText(pc, 4);
    if (const std::string function = debugger.FunctionNameAt(pc); !function.empty()) text += " in " + function;
    if (auto line = debugger.LineAt(pc)) text += " at " + debug_info::LineText(*line);
    return text;
}

std::string StepsText(std::uint64_t steps) { return CountText(steps) + (steps == 1 ? " step" : " steps"); }

// "stack overflow: SP 0x80 is past the top of RAM (0x7f)", "stack
// overflow: SP 0x0a reached results".
std::string StackOverflowText(std::uint8_t sp, const Debugger& debugger) {
    std::string text = "stack overflow: SP " + HexText(sp, 2);
    if (const std::string global = debugger.GlobalAt(sp); !global.empty() && sp <= debugger.RamTop())
        return text + " reached " + global;
    return text + " is past the top of RAM (" + HexText(debugger.RamTop(), 2) + ")";
}

// Why a sleeping part runs nothing, and what would end it.
std::string SleepText() {
    if (ResetPinHeld()) return "held in reset: nothing runs until the reset pin is let go";
    if (MachinePowerState() == PowerState::PowerDown) return "in power-down: the chip waits for a reset";
    return "idle, and nothing inside the chip can wake it: it waits for an interrupt from a pin, or a reset";
}

std::string ReasonText(const StopEvent& event, const Debugger& debugger) {
    switch (event.reason) {
    case StopReason::StepsDone:
        return "stepped " + CountText(event.steps);
    case StopReason::SteppedOver:
        return "stepped over, " + StepsText(event.steps);
    case StopReason::SteppedOut:
        return "returned, " + StepsText(event.steps);
    case StopReason::ReachedAddress:
        return "reached " + HexText(event.pc, 4) + ", " + StepsText(event.steps);
    case StopReason::ReachedLine:
        return "new line, " + StepsText(event.steps);
    case StopReason::StepLimit:
        return "ran " + StepsText(event.steps);
    case StopReason::Breakpoint:
        return "breakpoint " + std::to_string(event.breakpoint) + ", " + StepsText(event.steps);
    case StopReason::Watch: {
        std::string where = "?";
        for (const Breakpoint& b : debugger.Breakpoints())
            if (b.number == event.breakpoint) where = DataAddressText(b.dataAddress);
        return "watch " + std::to_string(event.breakpoint) + " at " + where + ": " + HexText(event.oldValue, 2) +
               " -> " + HexText(event.newValue, 2) + ", " + StepsText(event.steps);
    }
    case StopReason::StackOverflow:
        return StackOverflowText(event.newValue, debugger) + ", " + StepsText(event.steps);
    case StopReason::WokeUp:
        return "woke from idle: interrupt at " + HexText(event.pc, 4) + ", " + StepsText(event.steps);
    case StopReason::Asleep:
        return SleepText() + ", " + StepsText(event.steps);
    case StopReason::Paused:
        break;
    }
    return "paused, " + StepsText(event.steps);
}

std::string AddressesText(const std::vector<std::uint16_t>& addresses) {
    if (addresses.empty()) return "pending";
    std::string text;
    for (std::uint16_t address : addresses) text.append(text.empty() ? "" : " ").append(HexText(address, 4));
    return text;
}

}  // namespace

// ---------------------------------------------------------------- texts

std::string DescribeStop(const StopEvent& event, const Debugger& debugger) {
    return ReasonText(event, debugger) + ", " + LocationText(debugger, event.pc);
}

std::string DescribeBreakpoint(const Breakpoint& breakpoint) {
    std::string text = std::to_string(breakpoint.number);
    switch (breakpoint.kind) {
    case Breakpoint::Kind::Code:
        text += " break " + AddressesText(breakpoint.addresses);
        break;
    case Breakpoint::Kind::Source:
        text += " break " + breakpoint.file + ":" +
                std::to_string(breakpoint.line != 0 ? breakpoint.line : breakpoint.requestedLine) + " " +
                AddressesText(breakpoint.addresses);
        break;
    case Breakpoint::Kind::Watch:
        text += " watch " + DataAddressText(breakpoint.dataAddress);
        break;
    }
    return text + (breakpoint.enabled ? " enabled" : " disabled");
}

std::string DescribeFrame(const StackFrame& frame, std::size_t index) {
    std::string text = "#" + std::to_string(index) + "  " + HexText(frame.pc, 4);
    text += " in " + (frame.function ? frame.function->Name() : std::string("??"));
    if (frame.line) text += " at " + debug_info::LineText(*frame.line);
    if (frame.interrupted) text += " (interrupted)";
    return text;
}

std::string DescribeVariable(const Variable& variable, const debug_info::DebugInfo& info) {
    std::string text = variable.name + " = " + ValueText(variable, info) + " (" + TypeName(variable.type) + ", " +
                       StorageText(variable.storage);
    if (!variable.note.empty() && variable.storage.kind != Storage::Kind::Registers) text += "; " + variable.note;
    if (variable.storage.kind == Storage::Kind::Registers) text += "; may be stale";
    return text + ")";
}

std::vector<std::string> DescribeLoad(const std::string& imageName, std::size_t bytes,
                                      const Debugger::DebugFileStatus& status) {
    std::vector<std::string> lines{"loaded " + imageName + ", " + std::to_string(bytes) + " bytes"};
    using Kind = Debugger::DebugFileStatus::Kind;
    if (status.kind == Kind::Loaded) lines.push_back(status.text);
    if (status.kind == Kind::Unusable) lines.push_back("note: " + status.text + " Debugging goes on by address.");
    return lines;
}

std::vector<std::string> HexDumpLines(MemorySpace space, std::uint32_t address, std::span<const std::uint8_t> bytes) {
    return HexDumpRows(address, InfoOf(space).addressDigits, bytes);
}

// ---------------------------------------------------------------- parsing

struct CommandInterpreter::Arguments {
    std::vector<std::string_view> words;  // after the command's name
    std::string_view rest;                // the line after the name, trimmed
    std::size_t size() const { return words.size(); }
    std::string_view operator[](std::size_t i) const { return words[i]; }
};

const CommandInterpreter::Command CommandInterpreter::commands[] = {
    {"step", "step [N]", 0, 1, &CommandInterpreter::StepCommand},
    {"next", "next", 0, 0, &CommandInterpreter::NextCommand},
    {"finish", "finish", 0, 0, &CommandInterpreter::FinishCommand},
    {"run", "run [N]", 0, 1, &CommandInterpreter::RunCommand},
    {"break", "break ADDR | break FILE.c:LINE", 1, 1, &CommandInterpreter::BreakCommand},
    {"watch", "watch ADDR | watch stack [off]", 1, 2, &CommandInterpreter::WatchCommand},
    {"delete", "delete N", 1, 1, &CommandInterpreter::DeleteCommand},
    {"info", "info break|locals|stack", 1, 1, &CommandInterpreter::InfoCommand},
    {"bt", "bt", 0, 0, &CommandInterpreter::BacktraceCommand},
    {"frame", "frame N", 1, 1, &CommandInterpreter::FrameCommand},
    {"print", "print NAME", 1, 1, &CommandInterpreter::PrintCommand},
    {"regs", "regs", 0, 0, &CommandInterpreter::RegsCommand},
    {"dis", "dis [ADDR] [COUNT]", 0, 2, &CommandInterpreter::DisCommand},
    {"dump", "dump iram|sfr|xram|code ADDR [LEN]", 2, 3, &CommandInterpreter::DumpCommand},
    {"set", "set iram|sfr|xram|code ADDR BYTE... | set pc ADDR | set var NAME VALUE", 2, SIZE_MAX,
     &CommandInterpreter::SetCommand},
    {"press", "press", 0, 0, &CommandInterpreter::PressCommand},
    {"release", "release", 0, 0, &CommandInterpreter::ReleaseCommand},
    {"reset", "reset", 0, 0, &CommandInterpreter::ResetCommand},
    {"load", "load IMAGE", 1, SIZE_MAX, &CommandInterpreter::LoadCommand},
    {"serial", "serial", 0, 0, &CommandInterpreter::SerialCommand},
    {"send", "send TEXT | send BYTE...", 1, SIZE_MAX, &CommandInterpreter::SendCommand},
    {"pin", "pin NAME 0|1|free", 2, 2, &CommandInterpreter::PinCommand},
    {"analog", "analog p1.0|p1.1 VOLTS", 2, 2, &CommandInterpreter::AnalogCommand},
    {"pins", "pins", 0, 0, &CommandInterpreter::PinsCommand},
    {"vcd", "vcd start FILE | vcd stop", 1, SIZE_MAX, &CommandInterpreter::VcdCommand},
    {"run-for", "run-for SECONDS", 1, 1, &CommandInterpreter::RunForCommand},
    {"expect", "expect NAME VALUE | expect SPACE ADDR BYTE | expect line FILE.c:N | expect tone FREQ [SECONDS] | expect serial TEXT", 2, SIZE_MAX,
     &CommandInterpreter::ExpectCommand},
    {"coverage", "coverage FILE.info", 1, SIZE_MAX, &CommandInterpreter::CoverageCommand},
    {"profile", "profile FILE", 1, SIZE_MAX, &CommandInterpreter::ProfileCommand},
    {"quit", "quit", 0, 0, &CommandInterpreter::QuitCommand},
};

namespace {

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    while (!(text = Trimmed(text)).empty()) {
        const std::size_t end = std::min(text.find_first_of(" \t"), text.size());
        words.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return words;
}

}  // namespace

bool CommandInterpreter::Knows(std::string_view line) {
    line = Trimmed(line);
    if (line.empty() || line.front() == '#') return true;
    const std::string_view name = Words(line).front();
    return std::any_of(std::begin(commands), std::end(commands),
                       [&](const Command& command) { return command.name == name; });
}

CommandOutput CommandInterpreter::Execute(std::string_view line) {
    CommandOutput output;
    line = Trimmed(line);
    if (line.empty() || line.front() == '#') return output;
    const std::vector<std::string_view> words = Words(line);
    const std::string_view name = words.front();
    try {
        for (const Command& command : commands) {
            if (command.name != name) continue;
            Arguments arguments{{words.begin() + 1, words.end()}, Trimmed(line.substr(name.size()))};
            if (arguments.size() < command.leastArguments || arguments.size() > command.mostArguments) {
                Fail("Wrong number of arguments (usage: " + std::string(command.usage) + ").");
            }
            (this->*command.handler)(arguments, output);
            if (vcd_) vcd_->Collect();
            return output;
        }
        Fail("Unknown command " + Quote(name) + "; vardek --help lists the commands.");
    } catch (const DebugError& error) {
        output.lines = {"error: " + std::string(error.what())};
    } catch (const ImageFileError& error) {
        output.lines = {"error: " + std::string(error.what())};
    } catch (const OutputFileError& error) {
        output.lines = {"error: " + std::string(error.what())};
    }
    return output;
}

// ---------------------------------------------------------------- commands

void CommandInterpreter::StepCommand(const Arguments& arguments, CommandOutput& output) {
    const std::uint64_t count = arguments.size() ? Number(arguments[0], "step count", 1, maxRunSteps) : 1;
    output.lines.push_back(DescribeStop(debugger_.Step(count), debugger_));
}

void CommandInterpreter::NextCommand(const Arguments&, CommandOutput& output) {
    output.lines.push_back(DescribeStop(debugger_.StepOver(), debugger_));
}

void CommandInterpreter::FinishCommand(const Arguments&, CommandOutput& output) {
    output.lines.push_back(DescribeStop(debugger_.StepOut(), debugger_));
}

void CommandInterpreter::RunCommand(const Arguments& arguments, CommandOutput& output) {
    const std::uint64_t limit =
        arguments.size() ? Number(arguments[0], "step count", 1, maxRunSteps) : Debugger::unlimited;
    // An idle part runs to its wake-up and stops where the handler starts.
    const bool idle = MachinePowerState() == PowerState::Idle;
    const StopEvent stop = idle                 ? debugger_.Step(1)
                           : runRequest_        ? runRequest_(debugger_, limit)
                                                : debugger_.Run(limit);
    output.lines.push_back(DescribeStop(stop, debugger_));
}

void CommandInterpreter::BreakCommand(const Arguments& arguments, CommandOutput& output) {
    const std::string_view where = arguments[0];
    const std::size_t colon = where.rfind(':');
    if (colon == std::string_view::npos) {
        const auto address = CodeAddress(where);
        const Breakpoint& breakpoint = debugger_.AddCodeBreakpoint(address);
        output.lines.push_back("breakpoint " + std::to_string(breakpoint.number) + " at " + HexText(address, 4));
        return;
    }
    const std::string_view file = where.substr(0, colon);
    if (file.empty()) Fail("The breakpoint " + Quote(where) + " needs a file name before the colon.");
    const auto line = static_cast<unsigned>(Number(where.substr(colon + 1), "line", 1, maxSourceLine));
    const Breakpoint& breakpoint = debugger_.AddSourceBreakpoint(file, line);
    output.lines.push_back("breakpoint " + std::to_string(breakpoint.number) + " at " +
                           AddressesText(breakpoint.addresses) + ", " + std::string(file) + ":" +
                           std::to_string(breakpoint.line));
}

void CommandInterpreter::WatchCommand(const Arguments& arguments, CommandOutput& output) {
    if (arguments[0] == "stack") return WatchStackCommand(arguments, output);
    if (arguments.size() != 1) Fail("Wrong number of arguments (usage: watch ADDR).");
    const auto address = static_cast<std::uint8_t>(Number(arguments[0], "iram or SFR address", 0, 0xFF, 2));
    const Breakpoint& watch = debugger_.AddWatch(address);
    output.lines.push_back("watch " + std::to_string(watch.number) + " at " + DataAddressText(address));
}

void CommandInterpreter::DeleteCommand(const Arguments& arguments, CommandOutput& output) {
    const auto number = static_cast<int>(Number(arguments[0], "breakpoint number", 1, INT_MAX));
    debugger_.DeleteBreakpoint(number);
    output.lines.push_back("deleted " + std::to_string(number));
}

// "stack watch on: stops when SP passes 0x7f or a push lands on a global;
// deepest SP since reset 0x2b, 84 bytes left to the top of RAM".
static std::string StackStatusText(const Debugger& debugger) {
    const std::uint8_t top = debugger.RamTop();
    const std::uint8_t deepest = debugger.StackHighWater();
    std::string text = debugger.BreaksOnStackOverflow()
                           ? "stack watch on: stops when SP passes " + HexText(top, 2) + " or a push lands on a global"
                           : std::string("stack watch off");
    text += "; deepest SP since reset " + HexText(deepest, 2) + ", ";
    return text + (deepest <= top ? std::to_string(top - deepest) + " bytes left to the top of RAM" : "past the top of RAM");
}

void CommandInterpreter::WatchStackCommand(const Arguments& arguments, CommandOutput& output) {
    if (arguments.size() > 2 || (arguments.size() == 2 && arguments[1] != "off"))
        Fail("Wrong arguments (usage: watch stack [off]).");
    debugger_.BreakOnStackOverflow(arguments.size() == 1);
    output.lines.push_back(StackStatusText(debugger_));
}

void CommandInterpreter::InfoCommand(const Arguments& arguments, CommandOutput& output) {
    if (arguments[0] == "locals") return LocalsCommand(output);
    if (arguments[0] == "stack") return output.lines.push_back(StackStatusText(debugger_));
    if (arguments[0] != "break")
        Fail("Unknown info " + Quote(arguments[0]) + "; say info break, info locals or info stack.");
    for (const Breakpoint& breakpoint : debugger_.Breakpoints()) output.lines.push_back(DescribeBreakpoint(breakpoint));
    if (output.lines.empty()) output.lines.push_back("no breakpoints");
}

void CommandInterpreter::RegsCommand(const Arguments&, CommandOutput& output) {
    for (const RegisterEntry& entry : RegisterEntries(debugger_)) {
        std::string name = entry.name;
        name.resize(std::max<std::size_t>(name.size() + 1, 6), ' ');
        output.lines.push_back(name + entry.text);
    }
}

void CommandInterpreter::DisCommand(const Arguments& arguments, CommandOutput& output) {
    const auto address = arguments.size() > 0 ? CodeAddress(arguments[0]) : machine.pc;
    const std::uint64_t count =
        arguments.size() > 1 ? Number(arguments[1], "count", 1, maxDisassemblyLines) : defaultDisassemblyLines;
    for (const DisassembledInstruction& instruction :
         DisassembleRange(ProgramMemory(machine.code), address, count, debugger_.Labels())) {
        output.lines.push_back(ListingLine(instruction));
    }
}

void CommandInterpreter::DumpCommand(const Arguments& arguments, CommandOutput& output) {
    const MemorySpace space = SpaceArgument(arguments[0]);
    const std::uint32_t address = AddressIn(space, arguments[1]);
    const std::uint32_t room = InfoOf(space).last - address + 1;
    const auto length = static_cast<std::uint32_t>(arguments.size() > 2 ? Number(arguments[2], "length", 1, room)
                                                                        : std::min(defaultDumpBytes, room));
    const std::vector<std::uint8_t> bytes = debugger_.ReadMemory(space, address, length);
    output.lines = HexDumpLines(space, address, bytes);
}

void CommandInterpreter::SetCommand(const Arguments& arguments, CommandOutput& output) {
    if (arguments[0] == "var") return SetVariableCommand(arguments, output);
    if (arguments[0] == "pc") {
        if (arguments.size() != 2) Fail("Wrong number of arguments (usage: set pc ADDR).");
        debugger_.SetPc(CodeAddress(arguments[1]));
        return;
    }
    const MemorySpace space = SpaceArgument(arguments[0]);
    const std::uint32_t address = AddressIn(space, arguments[1]);
    if (arguments.size() < 3)
        Fail("Wrong number of arguments (usage: set " + std::string(arguments[0]) + " ADDR BYTE...).");
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        bytes.push_back(static_cast<std::uint8_t>(Number(arguments[i], "byte", 0, 0xFF, 2)));
    }
    debugger_.WriteMemory(space, address, bytes);
}

namespace {

// "P1 7f", or "P3 fb" with the button on P3.2: the port the button pulls;
// or the reset pin the button holds.
std::string ButtonPortText(const DebuggedMachine& target) {
    if (target.ButtonHoldsReset())
        return ResetPinHeld() ? "RST high: the chip is in reset" : "RST low: the chip starts at 0x0000, RAM kept";
    const std::uint8_t port = target.ButtonPort();
    return std::string(port == sfr::P1 ? "P1 " : "P3 ") + HexText(machine.iram[port], 2);
}

}  // namespace

void CommandInterpreter::PressCommand(const Arguments&, CommandOutput& output) {
    debugger_.target().PressButton();
    output.lines.push_back("button pressed, " + ButtonPortText(debugger_.target()));
}

void CommandInterpreter::ReleaseCommand(const Arguments&, CommandOutput& output) {
    debugger_.target().ReleaseButton();
    output.lines.push_back("button released, " + ButtonPortText(debugger_.target()));
}

void CommandInterpreter::ResetCommand(const Arguments&, CommandOutput& output) {
    debugger_.Reset();
    // A reset on the part's pin keeps what the port sent; a start afresh
    // numbers its bytes from 0 again.
    if (SerialSentSince(serialShown_).next < serialShown_) serialShown_ = 0;
    if (SerialSentSince(serialExpected_).next < serialExpected_) serialExpected_ = 0;
    output.lines.push_back("reset, " + LocationText(debugger_, machine.pc));
}

void CommandInterpreter::LoadCommand(const Arguments& arguments, CommandOutput& output) {
    const std::string path(arguments.rest);
    const Debugger::DebugFileStatus status = debugger_.LoadFile(path);
    if (Counting()) StartCounting();  // the counts are the new image's
    serialShown_ = serialExpected_ = 0;
    output.lines = DescribeLoad(path, debugger_.ImageBytes(), status);
}

void CommandInterpreter::QuitCommand(const Arguments&, CommandOutput& output) { output.quit = true; }

namespace {

// The debug file the counts are read by, with the console counting.
const debug_info::DebugInfo& CountedDebugInfo(const Debugger& debugger) {
    if (debugger.DebugInfo() == nullptr || !debugger.ImagePath())
        Fail("There is no debug file, so there are no C lines and functions to count in.");
    if (!Counting()) Fail("This console does not count the instructions run.");
    return *debugger.DebugInfo();
}

// `write` throws OutputFileError; the console goes on after it.
template <typename Write>
void WriteCounted(Write write) {
    try {
        write();
    } catch (const OutputFileError& error) {
        Fail(error.what());
    }
}

}  // namespace

// What ran since the image was loaded.
void CommandInterpreter::CoverageCommand(const Arguments& arguments, CommandOutput& output) {
    const debug_info::DebugInfo& info = CountedDebugInfo(debugger_);
    const std::filesystem::path target(arguments.rest);
    WriteCounted([&] { WriteCoverageFile(target, *debugger_.ImagePath(), info); });
    output.lines.push_back("coverage written to " + target.string());
}

// Where the time went since the image was loaded.
void CommandInterpreter::ProfileCommand(const Arguments& arguments, CommandOutput& output) {
    const debug_info::DebugInfo& info = CountedDebugInfo(debugger_);
    const std::filesystem::path target(arguments.rest);
    WriteCounted([&] {
        RefuseCoverageOverInputs(target, *debugger_.ImagePath());
        WriteProfileFile(target, info);
    });
    output.lines.push_back("profile written to " + target.string());
}

// ---------------------------------------------------------------- frames and variables

// The frames are taken afresh after every change (a load replaces the
// functions they point into); an edit that leaves the machine where it
// stood keeps the chosen frame.
const StackFrame& CommandInterpreter::SelectedFrame() {
    if (framesRevision_ != debugger_.Revision() || frames_.empty()) {
        const std::pair<std::uint64_t, std::uint16_t> now{debugger_.StepsSinceReset(), machine.pc};
        frames_ = CallStack(debugger_.DebugInfo());
        framesRevision_ = debugger_.Revision();
        if (now != framesTakenAt_ || selectedFrame_ >= frames_.size()) selectedFrame_ = 0;
        framesTakenAt_ = now;
    }
    return frames_[selectedFrame_];
}

void CommandInterpreter::BacktraceCommand(const Arguments&, CommandOutput& output) {
    SelectedFrame();
    for (std::size_t i = 0; i < frames_.size(); ++i) output.lines.push_back(DescribeFrame(frames_[i], i));
}

void CommandInterpreter::FrameCommand(const Arguments& arguments, CommandOutput& output) {
    SelectedFrame();
    selectedFrame_ = static_cast<std::size_t>(Number(arguments[0], "frame number", 0, frames_.size() - 1));
    output.lines.push_back(DescribeFrame(frames_[selectedFrame_], selectedFrame_));
}

namespace {

const debug_info::DebugInfo& NeedDebugInfo(const Debugger& debugger) {
    if (debugger.DebugInfo() == nullptr) Fail("There is no debug file, so there are no C variables.");
    return *debugger.DebugInfo();
}

}  // namespace

void CommandInterpreter::LocalsCommand(CommandOutput& output) {
    const debug_info::DebugInfo& info = NeedDebugInfo(debugger_);
    for (const Variable& local : LocalsOf(info, SelectedFrame())) output.lines.push_back(DescribeVariable(local, info));
    if (output.lines.empty()) output.lines.push_back("no locals");
}

void CommandInterpreter::PrintCommand(const Arguments& arguments, CommandOutput& output) {
    const debug_info::DebugInfo& info = NeedDebugInfo(debugger_);
    const Variable variable = FindVariable(info, &SelectedFrame(), arguments[0]);
    output.lines.push_back(DescribeVariable(variable, info));
    for (const Variable& part : PartsOf(variable, info)) output.lines.push_back("  " + DescribeVariable(part, info));
}

void CommandInterpreter::SetVariableCommand(const Arguments& arguments, CommandOutput& output) {
    if (arguments.size() != 3) Fail("Wrong number of arguments (usage: set var NAME VALUE).");
    const debug_info::DebugInfo& info = NeedDebugInfo(debugger_);
    const Variable variable = FindVariable(info, &SelectedFrame(), arguments[1]);
    WriteValue(variable, arguments[2]);
    debugger_.NoteMachineEdit();
    output.lines.push_back(DescribeVariable(variable, info));
}

// ---------------------------------------------------------------- the serial port

namespace {

void NeedSerialPort() {
    if (machine.model != MachineModel::At89c2051)
        Fail("The serial port is the AT89C2051's; the designed machine has none (run with --model at89c2051).");
}

// A line starting with a number is bytes, each a C literal; any other is
// text with C escapes, in double quotes or not.
std::vector<std::uint8_t> BytesToSend(std::string_view rest, const std::vector<std::string_view>& words) {
    std::vector<std::uint8_t> bytes;
    if (ParseCLiteral(words.front())) {
        for (std::string_view word : words) bytes.push_back(static_cast<std::uint8_t>(Number(word, "byte", 0, 0xFF, 2)));
        return bytes;
    }
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
    return EscapedBytes(rest);
}

}  // namespace

std::vector<std::string> SerialRateLines(std::uint32_t crystalHz) {
    const SerialFormat format = DescribeSerialFormat(crystalHz);
    std::vector<std::string> lines{format.text};
    if (format.offStandard) lines.push_back("warning: " + OffStandardWarning(format.nearestStandard));
    return lines;
}


std::vector<std::uint8_t> EscapedBytes(std::string_view text) {
    const auto escaped = ParseCEscapes(text);
    if (!escaped) Fail("The text " + Quote(text) + " has an escape C does not know or one left unfinished.");
    return *escaped;
}

std::string QueueForRxd(std::span<const std::uint8_t> bytes) {
    NeedSerialPort();
    if (bytes.size() > serialInputKept - SerialInputWaiting())
        Fail("The queue for RXD is full: " + CountText(SerialInputWaiting()) + " bytes wait.");
    QueueSerialInput(bytes);
    return "queued " + CountText(bytes.size()) + (bytes.size() == 1 ? " byte" : " bytes") + " for RXD, " +
           CountText(SerialInputWaiting()) + " waiting";
}

void CommandInterpreter::SerialCommand(const Arguments&, CommandOutput& output) {
    NeedSerialPort();
    output.lines = SerialRateLines(debugger_.target().CrystalHz());
    if (SerialSentSince(~std::uint64_t{0}).next < serialShown_) serialShown_ = 0;  // the machine was reset since
    const SerialOutput sent = SerialSentSince(serialShown_);
    serialShown_ = sent.next;
    if (sent.dropped > 0) output.lines.push_back(DroppedOutputText(sent.dropped));
    std::vector<std::uint8_t> values;
    for (const SentByte& byte : sent.bytes) values.push_back(byte.value);
    for (std::string& line : SerialTextLines(values)) output.lines.push_back(std::move(line));
    output.lines.push_back("(" + CountText(values.size()) + (values.size() == 1 ? " byte)" : " bytes)"));
}

void CommandInterpreter::SendCommand(const Arguments& arguments, CommandOutput& output) {
    NeedSerialPort();
    output.lines.push_back(QueueForRxd(BytesToSend(arguments.rest, arguments.words)));
}


// ---------------------------------------------------------------- firmware checks
//
// A script that tests firmware runs it for spans of emulated time and
// checks what it finds:
//   run-for 1.5                       emulated seconds, on either model
//   expect pc 0x0064   expect P1 0x7f  a register or SFR byte, as regs names them
//   expect count 3                    a C variable, by its value or as printed:
//   expect results {197, -13, 0}
//   expect iram 0x30 5                a byte of a memory space
//   expect line doorbell.c:40         pc within that line's code
//   expect tone 659.3 [0.2]           the tone P1.2 plays now, within 0.5 %, for at
//                                     least 0.2 s so far; expect tone none
//   expect serial "ready\r\n"         the text among what the firmware sent since
//                                     the last expect serial that held
// A check that does not hold sets checkFailed; the front end counts it.

namespace {

constexpr double toneTolerance = 0.005;

double DecimalIn(std::string_view text, std::string_view what, double above, double most) {
    const auto value = ParseDecimal(text);
    if (!value || *value <= above || *value > most) {
        std::ostringstream range;
        range << "above " << above << " and at most " << most;
        Fail("The " + std::string(what) + " needs a number " + range.str() + ", not " + Quote(text) + ".");
    }
    return *value;
}

// A C literal with an optional minus sign, as variables print.
std::optional<std::int64_t> SignedLiteral(std::string_view text) {
    const bool negative = text.starts_with('-');
    const auto magnitude = ParseCLiteral(negative ? text.substr(1) : text);
    if (!magnitude || *magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return negative ? -static_cast<std::int64_t>(*magnitude) : static_cast<std::int64_t>(*magnitude);
}

// A shown value ("0x81 CY=1 ...", "197", "65 'A'") holds `expected` when it
// is that text, or when both start with the same number.
bool ValueHolds(std::string_view shown, std::string_view expected) {
    if (shown == expected) return true;
    const auto wanted = SignedLiteral(expected);
    const auto found = SignedLiteral(shown.substr(0, shown.find(' ')));
    return wanted && found && *wanted == *found;
}

void Check(CommandOutput& output, bool holds, const std::string& what, const std::string& found) {
    output.checkFailed = !holds;
    output.lines.push_back(holds ? "ok: " + what : "expected " + what + ", found " + found);
}

std::string FrequencyText(double hz) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << hz << " Hz";
    return text.str();
}

std::string SecondsText(double seconds) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(3) << seconds << " s";
    return text.str();
}

}  // namespace

static TimedRunner& NeedTimedRunner(TimedRunner* runner) {
    if (runner == nullptr) Fail("This front end runs no emulated time: run-for and expect tone are the console's.");
    return *runner;
}

void CommandInterpreter::RunForCommand(const Arguments& arguments, CommandOutput& output) {
    TimedRunner& runner = NeedTimedRunner(timedRunner_);
    const double seconds = DecimalIn(arguments[0], "time to run", 0, 86400);
    const StopEvent event = runner.RunFor(debugger_, seconds);
    if (event.reason == StopReason::StepLimit) {
        output.lines.push_back("ran " + SecondsText(seconds) + ", " + StepsText(event.steps) + ", " +
                               LocationText(debugger_, event.pc));
        return;
    }
    output.lines.push_back(DescribeStop(event, debugger_));
}

void CommandInterpreter::ExpectCommand(const Arguments& arguments, CommandOutput& output) {
    const std::string_view what = arguments[0];
    if (what == "tone") return ExpectTone(arguments, output);
    if (what == "serial") return ExpectSerial(arguments, output);
    if (what == "line") return ExpectLine(arguments, output);
    if (MemorySpaceNamed(what)) return ExpectMemory(arguments, output);
    ExpectValue(arguments, output);
}

void CommandInterpreter::ExpectTone(const Arguments& arguments, CommandOutput& output) {
    const std::optional<DetectedTone> tone = NeedTimedRunner(timedRunner_).Sounding();
    const std::string heard = tone ? FrequencyText(tone->frequency) + " for " + SecondsText(tone->duration) : "no tone";
    if (arguments[1] == "none") {
        if (arguments.size() != 2) Fail("Wrong number of arguments (usage: expect tone none).");
        return Check(output, !tone, "no tone", heard);
    }
    if (arguments.size() > 3) Fail("Wrong number of arguments (usage: expect tone FREQ [SECONDS]).");
    const double frequency = DecimalIn(arguments[1], "tone's frequency", 0, 1e6);
    const double least = arguments.size() > 2 ? DecimalIn(arguments[2], "tone's duration", 0, 86400) : 0;
    std::string what = FrequencyText(frequency);
    if (least > 0) what += " for at least " + SecondsText(least);
    const bool holds = tone && std::abs(tone->frequency - frequency) <= frequency * toneTolerance &&
                       tone->duration + 1e-9 >= least;
    Check(output, holds, what, heard);
}

void CommandInterpreter::ExpectSerial(const Arguments& arguments, CommandOutput& output) {
    NeedSerialPort();
    std::string_view rest = Trimmed(arguments.rest.substr(std::string_view("serial").size()));
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
    const auto wanted = ParseCEscapes(rest);
    if (!wanted || wanted->empty()) Fail("The text " + Quote(rest) + " is empty, or has an escape C does not know.");
    if (SerialSentSince(~std::uint64_t{0}).next < serialExpected_) serialExpected_ = 0;  // reset since
    const SerialOutput sent = SerialSentSince(serialExpected_);
    std::vector<std::uint8_t> values;
    for (const SentByte& byte : sent.bytes) values.push_back(byte.value);
    const auto found = std::search(values.begin(), values.end(), wanted->begin(), wanted->end());
    const bool holds = found != values.end();
    if (holds) serialExpected_ = sent.next - static_cast<std::uint64_t>(values.end() - found) + wanted->size();
    std::string sentText;
    for (const std::string& line : SerialTextLines(values)) sentText += (sentText.empty() ? "" : "\\n") + line;
    Check(output, holds, "serial " + Quote(rest), values.empty() ? "nothing sent" : Quote(sentText));
}

void CommandInterpreter::ExpectLine(const Arguments& arguments, CommandOutput& output) {
    if (arguments.size() != 2) Fail("Wrong number of arguments (usage: expect line FILE.c:N).");
    const std::string_view where = arguments[1];
    const std::size_t colon = where.rfind(':');
    if (colon == std::string_view::npos || colon == 0) Fail("expect line needs FILE.c:N, not " + Quote(where) + ".");
    const std::string file(where.substr(0, colon));
    const auto line = static_cast<unsigned>(Number(where.substr(colon + 1), "line", 1, maxSourceLine));
    if (debugger_.DebugInfo() == nullptr) Fail("There is no debug file, so there are no C lines.");
    const auto at = debugger_.LineAt(machine.pc);
    const bool holds = at && std::filesystem::path(at->file).filename() == std::filesystem::path(file).filename() &&
                       line >= std::min(at->firstLine, at->line) && line <= at->line;
    Check(output, holds, "pc at " + std::string(where), LocationText(debugger_, machine.pc));
}

void CommandInterpreter::ExpectMemory(const Arguments& arguments, CommandOutput& output) {
    if (arguments.size() != 3) Fail("Wrong number of arguments (usage: expect SPACE ADDR BYTE).");
    const MemorySpace space = SpaceArgument(arguments[0]);
    const std::uint32_t address = AddressIn(space, arguments[1]);
    const auto wanted = static_cast<std::uint8_t>(Number(arguments[2], "byte", 0, 0xFF, 2));
    const std::uint8_t found = debugger_.ReadMemory(space, address, 1).front();
    const std::string place = std::string(arguments[0]) + " " + HexText(address, InfoOf(space).addressDigits);
    Check(output, found == wanted, place + " = " + HexText(wanted, 2), HexText(found, 2));
}

void CommandInterpreter::ExpectValue(const Arguments& arguments, CommandOutput& output) {
    // The value is the rest of the line, as a value prints: {197, -13, 0}.
    const std::string_view name = arguments[0];
    const std::string_view wanted = Trimmed(arguments.rest.substr(name.size()));
    if (const auto entry = RegisterNamed(debugger_, name)) {
        return Check(output, ValueHolds(entry->text, wanted), entry->name + " = " + std::string(wanted),
                     entry->text.substr(0, entry->text.find(' ')));
    }
    if (debugger_.DebugInfo() == nullptr)
        Fail(Quote(name) + " is no register, and there is no debug file for C variables.");
    const debug_info::DebugInfo& info = *debugger_.DebugInfo();
    const Variable variable = FindVariable(info, &SelectedFrame(), name);
    const std::string shown = ValueText(variable, info);
    Check(output, ValueHolds(shown, wanted), std::string(name) + " = " + std::string(wanted), shown);
}

// ---------------------------------------------------------------- the pins

namespace {

void NeedPins() {
    if (machine.model != MachineModel::At89c2051)
        Fail("Only the AT89C2051's pins are driven from outside; the designed machine has its button alone (run "
             "with --model at89c2051).");
}

PortPin PinOf(std::string_view name) {
    const std::optional<PortPin> pin = PinNamed(name);
    if (!pin)
        Fail(Quote(name) + " is not a pin of the AT89C2051; the pins are p1.0-p1.7, p3.0-p3.5 and p3.7 (or rxd, txd, "
                           "int0, int1, t0, t1, ain0, ain1).");
    return *pin;
}

// "P3.4 (T0)", "P1.3".
std::string PinText(PortPin pin) {
    const std::string function = PinFunction(pin);
    return PinName(pin) + (function.empty() ? "" : " (" + function + ")");
}

OutsideDrive DriveNamed(std::string_view text) {
    if (text == "0") return OutsideDrive::Low;
    if (text == "1") return OutsideDrive::High;
    if (EqualNoCase(text, "free")) return OutsideDrive::None;
    Fail(Quote(text) + " is not a drive; a pin is driven 0, 1 or free.");
}

// Volts to two decimals, as they are typed.
std::string VoltsText(double volts) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f V", volts);
    return text;
}

std::string DriveText(const PinView& view) {
    if (view.volts) return VoltsText(*view.volts);
    switch (view.drive) {
    case OutsideDrive::Low:
        return "0";
    case OutsideDrive::High:
        return "1";
    case OutsideDrive::None:
        break;
    }
    return "none";
}

// "reads 1, floating".
std::string LevelText(PortPin pin) {
    for (const PinView& view : ViewPins())
        if (view.pin == pin) return std::string("reads ") + (view.level ? "1" : "0") + (view.floating ? ", floating" : "");
    return "";
}

std::string Padded(std::string text, std::size_t width) {
    text.resize(std::max(text.size(), width), ' ');
    return text;
}

}  // namespace

void CommandInterpreter::PinCommand(const Arguments& arguments, CommandOutput& output) {
    NeedPins();
    const PortPin pin = PinOf(arguments[0]);
    const OutsideDrive drive = DriveNamed(arguments[1]);
    DrivePin(pin, drive);
    debugger_.NoteMachineEdit();
    const char* driven = drive == OutsideDrive::None ? "let go" : drive == OutsideDrive::Low ? "driven 0" : "driven 1";
    output.lines.push_back(PinText(pin) + " " + driven + ", " + LevelText(pin));
}

void CommandInterpreter::AnalogCommand(const Arguments& arguments, CommandOutput& output) {
    NeedPins();
    const PortPin pin = PinOf(arguments[0]);
    if (pin.port != 1 || pin.bit > 1) Fail("Only p1.0 (AIN0) and p1.1 (AIN1) take an analog level, not " + PinText(pin) + ".");
    const std::optional<double> volts = ParseDecimal(arguments[1]);
    if (!volts) Fail(Quote(arguments[1]) + " is not a voltage; an analog level is a number of volts from 0.00 to 5.00.");
    if (*volts < 0.0 || *volts > 5.0)
        Fail("The level " + std::string(arguments[1]) + " V is out of range: it goes from 0.00 to 5.00 V.");
    SetAnalogInput(pin.bit, *volts + 0.0);  // -0 is 0
    debugger_.NoteMachineEdit();
    output.lines.push_back(PinText(pin) + " at " + VoltsText(*volts + 0.0) + ", " + LevelText(pin));
}

void CommandInterpreter::PinsCommand(const Arguments&, CommandOutput& output) {
    NeedPins();
    output.lines.push_back("pin   function  latch  drive   level  floating");
    for (const PinView& view : ViewPins()) {
        output.lines.push_back(Padded(PinName(view.pin), 6) + Padded(PinFunction(view.pin), 10) +
                               Padded(view.latch ? "1" : "0", 7) + Padded(DriveText(view), 8) +
                               Padded(view.level ? "1" : "0", 7) + (view.floating ? "yes" : "no"));
    }
    output.lines.push_back(std::string("P3.6  the comparator's output, AIN0 > AIN1: ") + (ComparatorOutput() ? "1" : "0"));
}

// The record starts afresh with the file: its times count from vcd start.
// The file's name is the rest of the line, as load's is.
void CommandInterpreter::VcdCommand(const Arguments& arguments, CommandOutput& output) {
    const bool start = arguments[0] == "start" && arguments.size() >= 2;
    if (!start && !(arguments[0] == "stop" && arguments.size() == 1))
        Fail("Wrong arguments (usage: vcd start FILE | vcd stop).");
    if (start) {
        if (vcd_) Fail("A VCD file is being written already: vcd stop ends it first.");
        const std::string_view name = Trimmed(arguments.rest.substr(arguments[0].size()));
        vcd_ = std::make_unique<VcdFile>(std::filesystem::path(std::string(name)), machine.model,
                                         debugger_.target().CrystalHz());
        output.lines.push_back("Recording the pins to " + Quote(name) + " until vcd stop.");
        return;
    }
    if (!vcd_) Fail("No VCD file is being written: vcd start FILE begins one.");
    std::unique_ptr<VcdFile> file = std::move(vcd_);
    file->Complete();
    file->Commit();
    output.lines.push_back("The pins' changes are written.");
}

}  // namespace vardek
