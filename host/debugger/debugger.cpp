#include "host/debugger/debugger.h"

#include <algorithm>

#include "host/text/hex_text.h"
#include "host/image/image_file.h"
#include "core/opcode_info.h"

namespace vardek {

namespace {

// How often a run looks for a pause request: rarely enough to cost
// nothing, often enough to answer within a fraction of a millisecond.
constexpr std::uint64_t pauseCheckSteps = 4096;

constexpr std::uint8_t lcallOpcode = 0x12;
constexpr std::uint8_t retOpcode = 0x22;
constexpr std::uint8_t retiOpcode = 0x32;

bool IsCall(std::uint8_t opcode) { return opcode == lcallOpcode || (opcode & 0x1F) == 0x11; }  // LCALL, ACALL
bool IsReturn(std::uint8_t opcode) { return opcode == retOpcode || opcode == retiOpcode; }

std::uint8_t StackPointer() { return machine.iram[sfr::SP]; }

}  // namespace

// What a request runs for, beyond breakpoints and watches.
struct Debugger::Goal {
    enum class Kind { Steps, Run, StepOver, StepOut, RunTo, RunUntil };
    Kind kind = Kind::Run;
    std::uint64_t maxSteps = unlimited;
    std::uint64_t moment = 0;             // RunUntil: on the stepper's clock
    std::optional<std::uint16_t> target;  // StepOver: the return address; RunTo: the address
    std::uint8_t stackLevel = 0;          // StepOver: SP at the call; StepOut: SP on entry
};

Debugger::Debugger(DebuggedMachine& target, std::unique_ptr<Stepper> stepper)
    : target_(target), stepper_(std::move(stepper)) {}

// ---------------------------------------------------------------- image

Debugger::DebugFileStatus Debugger::Load(const FirmwareImage& image, const std::optional<std::filesystem::path>& path) {
    DebugFileStatus status = TakeImage(image, path);
    Reset();
    return status;
}

Debugger::DebugFileStatus Debugger::Attach(const FirmwareImage& image,
                                           const std::optional<std::filesystem::path>& path) {
    DebugFileStatus status = TakeImage(image, path);
    Restarted();
    return status;
}

Debugger::DebugFileStatus Debugger::TakeImage(const FirmwareImage& image,
                                              const std::optional<std::filesystem::path>& path) {
    image_ = image;
    imagePath_ = path;
    debugInfo_.reset();
    ++revision_;  // what front ends kept points into the old debug file
    DebugFileStatus status;
    if (path) status = LoadDebugFile(debug_info::DebugFilePathFor(*path));
    for (Breakpoint& breakpoint : breakpoints_) Resolve(breakpoint);
    RebuildStops();
    return status;
}

Debugger::DebugFileStatus Debugger::LoadDebugFile(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return {};
    try {
        debugInfo_ = debug_info::ReadDebugFile(file);
    } catch (const debug_info::DebugFileError& problem) {
        return {DebugFileStatus::Kind::Unusable, problem.what()};
    }
    return {DebugFileStatus::Kind::Loaded, "debug file " + file.string() + ": " +
                                               std::to_string(debugInfo_->functions.size()) + " functions, " +
                                               std::to_string(debugInfo_->Globals().size()) + " globals, " +
                                               std::to_string(debugInfo_->lines.size()) + " line records"};
}

Debugger::DebugFileStatus Debugger::LoadFile(const std::filesystem::path& path) {
    return Load({ReadImageFile(path), ""}, path);
}

void Debugger::Reset() {
    target_.Start(image_.bytes);
    Restarted();
}

// The machine has just started from its reset values.
void Debugger::Restarted() {
    stepper_->Reset();
    stepsSinceReset_ = 0;
    ++revision_;
}

// ---------------------------------------------------------------- run control

StopEvent Debugger::Step(std::uint64_t count) {
    Goal goal;
    goal.kind = Goal::Kind::Steps;
    goal.maxSteps = std::max<std::uint64_t>(count, 1);
    return Execute(goal);
}

StopEvent Debugger::StepOver() {
    const std::uint8_t opcode = machine.code[machine.pc];
    if (!IsCall(opcode)) {
        StopEvent event = Step(1);
        if (event.reason == StopReason::StepsDone) event.reason = StopReason::SteppedOver;
        return event;
    }
    Goal goal;
    goal.kind = Goal::Kind::StepOver;
    goal.target = static_cast<std::uint16_t>(machine.pc + opcodeInfo[opcode].length);
    goal.stackLevel = StackPointer();
    return Execute(goal);
}

StopEvent Debugger::StepOut() {
    Goal goal;
    goal.kind = Goal::Kind::StepOut;
    goal.stackLevel = StackPointer();
    return Execute(goal);
}

StopEvent Debugger::RunTo(std::uint16_t address) {
    Goal goal;
    goal.kind = Goal::Kind::RunTo;
    goal.target = address;
    return Execute(goal);
}

StopEvent Debugger::Run(std::uint64_t maxSteps) {
    Goal goal;
    goal.kind = Goal::Kind::Run;
    goal.maxSteps = std::max<std::uint64_t>(maxSteps, 1);
    return Execute(goal);
}

StopEvent Debugger::RunUntil(std::uint64_t moment) {
    Goal goal;
    goal.kind = Goal::Kind::RunUntil;
    goal.moment = moment;
    return Execute(goal);
}

StopEvent Debugger::StepLine() { return LineStep(false); }
StopEvent Debugger::NextLine() { return LineStep(true); }

// Instruction by instruction (calls over, for NextLine) until pc starts a
// line's code. A breakpoint, watch or pause on the way ends it there.
StopEvent Debugger::LineStep(bool overCalls) {
    if (!debugInfo_ || debugInfo_->lines.empty()) return overCalls ? StepOver() : Step(1);
    std::uint64_t steps = 0;
    for (;;) {
        StopEvent event = overCalls ? StepOver() : Step(1);
        steps += event.steps;
        event.steps = steps;
        const bool interrupted = event.reason == StopReason::Breakpoint || event.reason == StopReason::Watch ||
                                 event.reason == StopReason::Paused;
        if (interrupted) return event;
        if (debugInfo_->IsLineStart(machine.pc)) {
            event.reason = StopReason::ReachedLine;
            return event;
        }
    }
}

// The temporary stop of a goal shares the breakpoint bits for the length of
// the run, so the step loop tests one bit whatever it runs for.
StopEvent Debugger::Execute(const Goal& goal) {
    std::uint64_t* word = nullptr;
    std::uint64_t savedWord = 0;
    if (goal.target) {
        word = &codeStops_[*goal.target >> 6];
        savedWord = *word;
        *word |= std::uint64_t{1} << (*goal.target & 63);
    }
    for (WatchedByte& watch : watches_) watch.last = machine.iram[watch.address];
    // The machine's own step is called straight from the loop; any other
    // stepper through the interface. Without watches the loop has no
    // write set to work out, and only a run to a moment reads the clock.
    const auto run = [this, &goal](auto& stepper) {
        const bool watching = !watches_.empty();
        if (goal.kind == Goal::Kind::RunUntil) {
            return watching ? RunLoop<true, true>(stepper, goal) : RunLoop<false, true>(stepper, goal);
        }
        return watching ? RunLoop<true, false>(stepper, goal) : RunLoop<false, false>(stepper, goal);
    };
    StopEvent event = dynamic_cast<MachineStepper*>(stepper_.get()) != nullptr
                          ? run(static_cast<MachineStepper&>(*stepper_))
                          : run(*stepper_);
    if (word) *word = savedWord;
    stepsSinceReset_ += event.steps;
    ++revision_;
    event.pc = machine.pc;
    return event;
}

template <bool Watching, bool ToMoment, class ConcreteStepper>
StopEvent Debugger::RunLoop(ConcreteStepper& stepper, const Goal& goal) {
    const bool stepOut = goal.kind == Goal::Kind::StepOut;
    // The watch list in locals: byte stores into the machine may alias any
    // member, locals they cannot.
    const std::span<WatchedByte> watches(watches_);
    std::uint64_t steps = 0;
    for (;;) {
        const std::uint64_t chunkEnd = steps + std::min(goal.maxSteps - steps, pauseCheckSteps);
        while (steps < chunkEnd) {
            if constexpr (ToMoment) {
                if (stepper.Clock() >= goal.moment) return {StopReason::StepLimit, steps};
            }
            const bool returning = stepOut && IsReturn(machine.code[machine.pc]);
            // What the instruction writes is known only before it runs: its
            // operands (Ri, the register bank, SP) may be what it changes.
            if constexpr (Watching) {
                const WriteSet writes = InstructionWrites(machine.pc);
                stepper.Step();
                ++steps;
                if (auto stop = StopAtWatch(watches, writes, steps)) [[unlikely]]
                    return *stop;
            } else {
                stepper.Step();
                ++steps;
            }
            if (CodeStopAt(machine.pc)) [[unlikely]] {
                if (auto stop = StopAtCode(goal, steps)) return *stop;
            }
            if (returning && static_cast<std::int8_t>(StackPointer() - goal.stackLevel) < 0) [[unlikely]] {
                return {StopReason::SteppedOut, steps};
            }
        }
        if (steps == goal.maxSteps) {
            return {goal.kind == Goal::Kind::Steps ? StopReason::StepsDone : StopReason::StepLimit, steps};
        }
        if (pauseRequested_.exchange(false, std::memory_order_relaxed)) return {StopReason::Paused, steps};
    }
}

// A write of the value already held stops as a change does.
std::optional<StopEvent> Debugger::StopAtWatch(std::span<WatchedByte> watches, const WriteSet& writes,
                                               std::uint64_t steps) {
    for (WatchedByte& watch : watches) {
        const std::uint8_t now = machine.iram[watch.address];
        if (now == watch.last && !writes.Contains(watch.address)) continue;
        StopEvent event{StopReason::Watch, steps};
        event.breakpoint = watch.number;
        event.oldValue = watch.last;
        event.newValue = now;
        watch.last = now;
        return event;
    }
    return std::nullopt;
}

// A breakpoint says more than the goal that it shares an address with.
std::optional<StopEvent> Debugger::StopAtCode(const Goal& goal, std::uint64_t steps) const {
    const std::uint16_t pc = machine.pc;
    for (const Breakpoint& breakpoint : breakpoints_) {
        if (!breakpoint.enabled || breakpoint.kind == Breakpoint::Kind::Watch) continue;
        const auto& addresses = breakpoint.addresses;
        if (std::find(addresses.begin(), addresses.end(), pc) == addresses.end()) continue;
        StopEvent event{StopReason::Breakpoint, steps};
        event.breakpoint = breakpoint.number;
        return event;
    }
    if (goal.target != pc) return std::nullopt;
    if (goal.kind == Goal::Kind::RunTo) return StopEvent{StopReason::ReachedAddress, steps};
    if (goal.kind == Goal::Kind::StepOver && StackPointer() == goal.stackLevel) {
        return StopEvent{StopReason::SteppedOver, steps};
    }
    return std::nullopt;  // the return address, reached by a deeper call
}

// ---------------------------------------------------------------- breakpoints

Breakpoint& Debugger::Add(Breakpoint breakpoint) {
    breakpoint.number = nextNumber_++;
    breakpoints_.push_back(std::move(breakpoint));
    RebuildStops();
    return breakpoints_.back();
}

const Breakpoint& Debugger::AddCodeBreakpoint(std::uint16_t address) {
    Breakpoint breakpoint;
    breakpoint.kind = Breakpoint::Kind::Code;
    breakpoint.addresses = {address};
    return Add(std::move(breakpoint));
}

const Breakpoint& Debugger::AddSourceBreakpoint(std::string_view file, unsigned line) {
    if (!debugInfo_) throw DebuggerError("There is no debug file, so source lines have no addresses.");
    Breakpoint breakpoint;
    breakpoint.kind = Breakpoint::Kind::Source;
    breakpoint.file = file;
    breakpoint.requestedLine = line;
    Resolve(breakpoint);
    if (breakpoint.addresses.empty()) {
        throw DebuggerError("The debug file has no code for " + std::string(file) + " at or after line " +
                            std::to_string(line) + ".");
    }
    return Add(std::move(breakpoint));
}

const Breakpoint& Debugger::AddWatch(std::uint8_t address) {
    Breakpoint breakpoint;
    breakpoint.kind = Breakpoint::Kind::Watch;
    breakpoint.dataAddress = address;
    return Add(std::move(breakpoint));
}

void Debugger::Resolve(Breakpoint& breakpoint) const {
    if (breakpoint.kind != Breakpoint::Kind::Source) return;
    breakpoint.addresses.clear();
    breakpoint.line = 0;
    if (!debugInfo_) return;
    if (auto resolved = debugInfo_->ResolveLine(breakpoint.file, breakpoint.requestedLine)) {
        breakpoint.addresses = resolved->addresses;
        breakpoint.line = resolved->line;
    }
}

void Debugger::DeleteBreakpoint(int number) {
    const auto found = std::find_if(breakpoints_.begin(), breakpoints_.end(),
                                    [number](const Breakpoint& b) { return b.number == number; });
    if (found == breakpoints_.end()) throw DebuggerError("There is no breakpoint " + std::to_string(number) + ".");
    breakpoints_.erase(found);
    RebuildStops();
}

void Debugger::EnableBreakpoint(int number, bool enabled) {
    for (Breakpoint& breakpoint : breakpoints_) {
        if (breakpoint.number != number) continue;
        breakpoint.enabled = enabled;
        RebuildStops();
        return;
    }
    throw DebuggerError("There is no breakpoint " + std::to_string(number) + ".");
}

void Debugger::RebuildStops() {
    codeStops_.fill(0);
    watches_.clear();
    for (const Breakpoint& breakpoint : breakpoints_) {
        if (!breakpoint.enabled) continue;
        if (breakpoint.kind == Breakpoint::Kind::Watch) {
            watches_.push_back({breakpoint.number, breakpoint.dataAddress, machine.iram[breakpoint.dataAddress]});
            continue;
        }
        for (std::uint16_t address : breakpoint.addresses)
            codeStops_[address >> 6] |= std::uint64_t{1} << (address & 63);
    }
}

// ---------------------------------------------------------------- machine

void Debugger::SetPc(std::uint16_t address) {
    machine.pc = address;
    ++revision_;
}

namespace {

void CheckRange(MemorySpace space, std::uint32_t address, std::size_t length) {
    const MemorySpaceInfo info = InfoOf(space);
    if (address < info.first || address > info.last || length > info.last - address + 1) {
        throw DebuggerError(std::to_string(length) + " bytes from " + HexText(address, info.addressDigits) +
                            " do not fit in " + std::string(info.name) + ", which runs from " +
                            HexText(info.first, info.addressDigits) + " to " + HexText(info.last, info.addressDigits) +
                            ".");
    }
}

}  // namespace

std::vector<std::uint8_t> Debugger::ReadMemory(MemorySpace space, std::uint32_t address, std::size_t length) const {
    CheckRange(space, address, length);
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = ByteOf(space, address + static_cast<std::uint32_t>(i));
    return bytes;
}

void Debugger::WriteMemory(MemorySpace space, std::uint32_t address, std::span<const std::uint8_t> bytes) {
    CheckRange(space, address, bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) ByteOf(space, address + static_cast<std::uint32_t>(i)) = bytes[i];
    ++revision_;
}

// ---------------------------------------------------------------- debug file

std::optional<debug_info::SourceLocation> Debugger::LineAt(std::uint16_t pc) const {
    if (!debugInfo_) return std::nullopt;
    return debugInfo_->LineAt(pc);
}

std::string Debugger::FunctionNameAt(std::uint16_t pc) const {
    if (!debugInfo_) return {};
    const debug_info::Function* function = debugInfo_->FunctionAt(pc);
    return function ? function->Name() : std::string();
}

SymbolLookup Debugger::Labels() const {
    if (!debugInfo_) return {};
    return [this](std::uint16_t address) { return debugInfo_->LabelAt(address); };
}

}  // namespace vardek
