#include "host/debugger/debugger.h"

#include <algorithm>
#include <map>

#include "host/debugger/variables.h"
#include "host/text/hex_text.h"
#include "host/image/image_file.h"
#include "core/pins.h"
#include "core/opcode_info.h"
#include "core/power.h"

namespace vardek {

namespace {

// How often a run looks for a pause request: rarely enough to cost
// nothing, often enough to answer within a fraction of a millisecond.
constexpr std::uint64_t pauseCheckSteps = 4096;

// No event from outside to come: a sleep may then last for ever.
constexpr std::uint64_t noOutsideEvent = ~std::uint64_t{0};
static_assert(noOutsideEvent == sleepForever);

constexpr std::uint8_t lcallOpcode = 0x12;
constexpr std::uint8_t retOpcode = 0x22;
constexpr std::uint8_t retiOpcode = 0x32;

bool IsCall(std::uint8_t opcode) { return opcode == lcallOpcode || (opcode & 0x1F) == 0x11; }  // LCALL, ACALL
bool IsReturn(std::uint8_t opcode) { return opcode == retOpcode || opcode == retiOpcode; }

std::uint8_t StackPointer() { return machine.iram[sfr::SP]; }

// The instruction at `pc` writes SP as a data byte (the start-up code's
// MOV SP,#start, say): SP then points where it is told, which pushes
// nothing onto the byte there.
bool LoadsStackPointer(std::uint16_t pc) {
    using write_set_detail::CodeByte;
    using write_set_detail::Target;
    for (Target target : write_set_detail::targetsOf[machine.code[pc]]) {
        if ((target == Target::DirectAt1 && CodeByte(pc, 1) == sfr::SP) ||
            (target == Target::DirectAt2 && CodeByte(pc, 2) == sfr::SP))
            return true;
    }
    return false;
}

// Source breakpoints' addresses, each file's line records sorted once for
// all of its breakpoints.
class LineResolver {
public:
    explicit LineResolver(const std::optional<debug_info::DebugInfo>& info) : info_(info) {}

    // Empty addresses (line 0) while the debug file has no code for it.
    void Resolve(Breakpoint& breakpoint) {
        if (breakpoint.kind != Breakpoint::Kind::Source) return;
        breakpoint.addresses.clear();
        breakpoint.line = 0;
        if (!info_) return;
        auto file = files_.find(breakpoint.file);
        if (file == files_.end())
            file = files_.emplace(breakpoint.file, debug_info::FileLines(*info_, breakpoint.file)).first;
        if (auto resolved = file->second.Resolve(breakpoint.requestedLine)) {
            breakpoint.addresses = std::move(resolved->addresses);
            breakpoint.line = resolved->line;
        }
    }

    // Why a source breakpoint that Resolve left without addresses cannot be set.
    std::string Refusal(const Breakpoint& breakpoint) const {
        if (!info_) return "There is no debug file, so source lines have no addresses.";
        return "The debug file has no code for " + breakpoint.file + " at or after line " +
               std::to_string(breakpoint.requestedLine) + ".";
    }

private:
    const std::optional<debug_info::DebugInfo>& info_;
    std::map<std::string, debug_info::FileLines, std::less<>> files_;
};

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

// Loading an image is a power-on, whatever the model.
Debugger::DebugFileStatus Debugger::Load(const FirmwareImage& image, const std::optional<std::filesystem::path>& path) {
    DebugFileStatus status = TakeImage(image, path);
    target_.Start(image_.bytes);
    Restarted();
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
    ++imagesTaken_;
    ++revision_;  // what front ends kept points into the old debug file
    DebugFileStatus status;
    if (path) status = LoadDebugFile(debug_info::DebugFilePathFor(*path));
    LineResolver lines(debugInfo_);
    for (Breakpoint& breakpoint : breakpoints_) lines.Resolve(breakpoint);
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

// A NUL ends a path for the system, which would open another file than
// the one named, and find its debug file by yet another name.
Debugger::DebugFileStatus Debugger::LoadFile(const std::filesystem::path& path) {
    std::string shown = path.string();
    if (shown.find('\0') != std::string::npos) {
        for (std::size_t at = 0; (at = shown.find('\0', at)) != std::string::npos; at += 2) shown.replace(at, 1, "\\0");
        throw ImageFileError("The path '" + shown + "' holds a NUL character, which no file name can.");
    }
    return Load({ReadImageFile(path), ""}, path);
}

void Debugger::Reset() {
    target_.Reset(image_.bytes);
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

StopEvent Debugger::StepOver(std::uint64_t maxSteps) {
    const std::uint8_t opcode = machine.code[machine.pc];
    if (!IsCall(opcode)) {
        StopEvent event = Step(1);
        if (event.reason == StopReason::StepsDone) event.reason = StopReason::SteppedOver;
        return event;
    }
    Goal goal;
    goal.kind = Goal::Kind::StepOver;
    goal.maxSteps = std::max<std::uint64_t>(maxSteps, 1);
    goal.target = static_cast<std::uint16_t>(machine.pc + opcodeInfo[opcode].length);
    goal.stackLevel = StackPointer();
    return Execute(goal);
}

StopEvent Debugger::StepOut(std::uint64_t maxSteps) {
    Goal goal;
    goal.kind = Goal::Kind::StepOut;
    goal.maxSteps = std::max<std::uint64_t>(maxSteps, 1);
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

StopEvent Debugger::RunUntil(std::uint64_t moment, std::uint64_t maxSteps) {
    Goal goal;
    goal.kind = Goal::Kind::RunUntil;
    goal.moment = moment;
    goal.maxSteps = maxSteps;
    return Execute(goal);
}

StopEvent Debugger::StepLine(std::uint64_t maxSteps) { return LineStep(false, maxSteps); }
StopEvent Debugger::NextLine(std::uint64_t maxSteps) { return LineStep(true, maxSteps); }

// Instruction by instruction (calls over, for NextLine) until pc starts a
// line's code. A breakpoint, watch or pause on the way ends it there, and
// so does the end of its steps: code without line records never arrives.
StopEvent Debugger::LineStep(bool overCalls, std::uint64_t maxSteps) {
    if (!debugInfo_ || debugInfo_->lines.empty()) return overCalls ? StepOver(maxSteps) : Step(1);
    maxSteps = std::max<std::uint64_t>(maxSteps, 1);
    std::uint64_t steps = 0;
    std::uint64_t nextCheck = pauseCheckSteps;
    for (;;) {
        StopEvent event = overCalls ? StepOver(maxSteps - steps) : Step(1);
        steps += event.steps;
        event.steps = steps;
        const bool interrupted = event.reason == StopReason::Breakpoint || event.reason == StopReason::Watch ||
                                 event.reason == StopReason::Paused || event.reason == StopReason::StepLimit ||
                                 event.reason == StopReason::WokeUp || event.reason == StopReason::Asleep;
        if (interrupted) return event;
        if (debugInfo_->IsLineStart(machine.pc)) {
            event.reason = StopReason::ReachedLine;
            return event;
        }
        if (steps >= maxSteps) {
            event.reason = StopReason::StepLimit;
            return event;
        }
        if (steps >= nextCheck) {
            nextCheck = steps + pauseCheckSteps;
            if (PausedBetweenBatches()) {
                event.reason = StopReason::Paused;
                return event;
            }
        }
    }
}

// Between two batches of a request: the front end's turn, then a pause
// asked for meanwhile ends the request.
bool Debugger::PausedBetweenBatches() {
    if (betweenBatches_) betweenBatches_();
    return TakePauseRequest();
}

// A request runs in batches of at most pauseCheckSteps, between which it
// looks for a pause and lets the front end serve its client.
StopEvent Debugger::Execute(const Goal& goal) {
    for (WatchedByte& watch : watches_) watch.last = machine.iram[watch.address];
    if (stackGuarded_) RebuildStackGuard();
    // The machine's own step is called straight from the loop; any other
    // stepper through the interface.
    auto* const machineStepper = dynamic_cast<MachineStepper*>(stepper_.get());
    std::uint64_t steps = 0;
    StopEvent event;
    for (;;) {
        const std::uint64_t count = std::min(goal.maxSteps - steps, pauseCheckSteps);
        const std::optional<StopEvent> stop =
            machineStepper ? RunBatch(*machineStepper, goal, count) : RunBatch(*stepper_, goal, count);
        if (stop) {
            event = *stop;
            event.steps += steps;
            break;
        }
        steps += count;
        if (steps == goal.maxSteps) {
            event = {goal.kind == Goal::Kind::Steps ? StopReason::StepsDone : StopReason::StepLimit, steps};
            break;
        }
        if (PausedBetweenBatches()) {
            event = {StopReason::Paused, steps};
            break;
        }
    }
    stepsSinceReset_ += event.steps;
    ++revision_;
    event.pc = machine.pc;
    return event;
}

// The temporary stop of a goal shares the breakpoint bits for the length of
// the batch, so the step loop tests one bit whatever it runs for. Without
// watches the loop has no write set to work out, and only a run to a moment
// reads the clock.
template <class ConcreteStepper>
std::optional<StopEvent> Debugger::RunBatch(ConcreteStepper& stepper, const Goal& goal, std::uint64_t count) {
    std::uint64_t* word = nullptr;
    std::uint64_t savedWord = 0;
    if (goal.target) {
        word = &codeStops_[*goal.target >> 6];
        savedWord = *word;
        *word |= std::uint64_t{1} << (*goal.target & 63);
    }
    const bool watching = !watches_.empty();
    // Events from outside split the run as a moment does.
    const bool toMoment = goal.kind == Goal::Kind::RunUntil || target_.NextOutsideEvent() != noOutsideEvent;
    std::optional<StopEvent> stop;
    if (toMoment) {
        if (stackGuarded_) {
            stop = watching ? RunLoop<true, true, true>(stepper, goal, count) : RunLoop<false, true, true>(stepper, goal, count);
        } else {
            stop = watching ? RunLoop<true, true, false>(stepper, goal, count) : RunLoop<false, true, false>(stepper, goal, count);
        }
    } else if (stackGuarded_) {
        stop = watching ? RunLoop<true, false, true>(stepper, goal, count) : RunLoop<false, false, true>(stepper, goal, count);
    } else {
        stop = watching ? RunLoop<true, false, false>(stepper, goal, count) : RunLoop<false, false, false>(stepper, goal, count);
    }
    if (word) *word = savedWord;
    return stop;
}

// `count` steps, or fewer up to a stop (its steps counted from the batch's start).
template <bool Watching, bool ToMoment, bool Guarding, class ConcreteStepper>
std::optional<StopEvent> Debugger::RunLoop(ConcreteStepper& stepper, const Goal& goal, std::uint64_t count) {
    const bool stepOut = goal.kind == Goal::Kind::StepOut;
    std::uint8_t lastSp = StackPointer();
    // The watch list in locals: byte stores into the machine may alias any
    // member, locals they cannot.
    const std::span<WatchedByte> watches(watches_);
    const std::uint64_t goalMoment = goal.kind == Goal::Kind::RunUntil ? goal.moment : noOutsideEvent;
    std::uint64_t moment = std::min(goalMoment, target_.NextOutsideEvent());
    for (std::uint64_t steps = 0; steps < count;) {
        if constexpr (ToMoment) {
            if (stepper.Clock() >= moment) [[unlikely]] {
                if (stepper.Clock() >= goalMoment) return StopEvent{StopReason::StepLimit, steps};
                target_.ApplyOutsideEvents();
                moment = std::min(goalMoment, target_.NextOutsideEvent());
            }
        }
        if (PartAsleep()) [[unlikely]] {
            if (auto stop = WhileAsleep(goal, steps, moment)) return stop;
            if constexpr (Watching) {  // the vector pushed its return address
                if (auto stop = StopAtWatch(watches, WriteSet{}, steps)) return stop;
            }
            // Woken, the handler runs on from its first instruction, where
            // a breakpoint stops it; still asleep at the moment, the loop
            // applies what is due there.
            if (!PartAsleep() && CodeStopAt(machine.pc)) [[unlikely]] {
                if (auto stop = StopAtCode(goal, steps)) return stop;
            }
            continue;
        }
        const bool returning = stepOut && IsReturn(machine.code[machine.pc]);
        [[maybe_unused]] const std::uint16_t stepPc = machine.pc;
        // What the instruction writes is known only before it runs: its
        // operands (Ri, the register bank, SP) may be what it changes.
        if constexpr (Watching) {
            const WriteSet writes = InstructionWrites(machine.pc);
            stepper.Step();
            ++steps;
            if (auto stop = StopAtWatch(watches, writes, steps)) [[unlikely]]
                return stop;
        } else {
            stepper.Step();
            ++steps;
        }
        if constexpr (Guarding) {
            // SP moved up by a push, a call or an interrupt's vector (at most
            // four bytes in one step): past the top, it wrapped or reached a
            // guarded byte. SP loaded by the instruction pushed nothing.
            const std::uint8_t sp = StackPointer();
            const auto rise = static_cast<std::uint8_t>(sp - lastSp);
            if (rise != 0 && rise <= 4 && (sp < lastSp || stackGuard_[sp] != 0) && !LoadsStackPointer(stepPc))
                [[unlikely]] {
                return StopEvent{.reason = StopReason::StackOverflow, .steps = steps, .newValue = sp};
            }
            lastSp = sp;
        }
        if (CodeStopAt(machine.pc)) [[unlikely]] {
            if (auto stop = StopAtCode(goal, steps)) return stop;
        }
        if (returning && static_cast<std::int8_t>(StackPointer() - goal.stackLevel) < 0) [[unlikely]] {
            return StopEvent{StopReason::SteppedOut, steps};
        }
    }
    return std::nullopt;
}

// The wake-up is no step of its own: a single step goes to it and stops at
// the handler, longer requests run on into the handler. The sleep lasts at
// most to `moment`, the goal's or an event's from outside (which may be what
// wakes the part); the loop ends the request or applies the events there.
std::optional<StopEvent> Debugger::WhileAsleep(const Goal& goal, std::uint64_t steps, std::uint64_t moment) {
    switch (SleepUntil(moment)) {
    case SleepOutcome::Awake:
    case SleepOutcome::Reached:
        break;
    case SleepOutcome::Woken:
        if (goal.kind == Goal::Kind::Steps) return StopEvent{StopReason::WokeUp, steps};
        break;
    case SleepOutcome::NeverWakes:
        return StopEvent{StopReason::Asleep, steps};
    }
    return std::nullopt;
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

std::vector<Debugger::Placed> Debugger::ReplaceBreakpoints(std::span<const int> old,
                                                           std::span<const Breakpoint> wanted) {
    std::vector<int> deleted(old.begin(), old.end());
    std::sort(deleted.begin(), deleted.end());
    std::erase_if(breakpoints_,
                  [&](const Breakpoint& b) { return std::binary_search(deleted.begin(), deleted.end(), b.number); });
    // Numbers first, pointers once the vector no longer grows.
    LineResolver lines(debugInfo_);
    std::vector<std::pair<int, std::string>> outcomes;
    outcomes.reserve(wanted.size());
    for (Breakpoint breakpoint : wanted) {
        lines.Resolve(breakpoint);
        if (breakpoint.kind == Breakpoint::Kind::Source && breakpoint.addresses.empty()) {
            outcomes.emplace_back(0, lines.Refusal(breakpoint));
            continue;
        }
        breakpoint.number = nextNumber_++;
        breakpoints_.push_back(std::move(breakpoint));
        outcomes.emplace_back(breakpoints_.back().number, std::string());
    }
    RebuildStops();
    std::vector<Placed> placed;
    placed.reserve(outcomes.size());
    for (auto& [number, refusal] : outcomes)
        placed.push_back({number != 0 ? &*Find(number) : nullptr, std::move(refusal)});
    return placed;
}

std::vector<Debugger::Placed> Debugger::ReplaceGroup(const std::string& group, std::span<const Breakpoint> wanted) {
    std::vector<int>& numbers = groups_[group];
    std::vector<Placed> placed = ReplaceBreakpoints(numbers, wanted);
    numbers.clear();
    for (const Placed& one : placed)
        if (one.breakpoint != nullptr) numbers.push_back(one.breakpoint->number);
    return placed;
}

const Breakpoint& Debugger::AddOne(Breakpoint breakpoint) {
    const Placed placed = ReplaceBreakpoints({}, std::span(&breakpoint, 1)).front();
    if (placed.breakpoint == nullptr) throw DebuggerError(placed.refusal);
    return *placed.breakpoint;
}

Breakpoint Breakpoint::AtCode(std::uint16_t address) {
    Breakpoint breakpoint;
    breakpoint.kind = Kind::Code;
    breakpoint.addresses = {address};
    return breakpoint;
}

Breakpoint Breakpoint::AtLine(std::string_view file, unsigned line) {
    Breakpoint breakpoint;
    breakpoint.kind = Kind::Source;
    breakpoint.file = file;
    breakpoint.requestedLine = line;
    return breakpoint;
}

Breakpoint Breakpoint::Watching(std::uint8_t address) {
    Breakpoint breakpoint;
    breakpoint.kind = Kind::Watch;
    breakpoint.dataAddress = address;
    return breakpoint;
}

const Breakpoint& Debugger::AddCodeBreakpoint(std::uint16_t address) { return AddOne(Breakpoint::AtCode(address)); }

const Breakpoint& Debugger::AddSourceBreakpoint(std::string_view file, unsigned line) {
    return AddOne(Breakpoint::AtLine(file, line));
}

const Breakpoint& Debugger::AddWatch(std::uint8_t address) { return AddOne(Breakpoint::Watching(address)); }

// The breakpoints are in the order of their numbers, which only grow.
std::vector<Breakpoint>::iterator Debugger::Find(int number) {
    const auto found = std::lower_bound(breakpoints_.begin(), breakpoints_.end(), number,
                                        [](const Breakpoint& b, int n) { return b.number < n; });
    return found != breakpoints_.end() && found->number == number ? found : breakpoints_.end();
}

void Debugger::DeleteBreakpoint(int number) {
    if (Find(number) == breakpoints_.end())
        throw DebuggerError("There is no breakpoint " + std::to_string(number) + ".");
    ReplaceBreakpoints(std::span(&number, 1), {});
}

void Debugger::EnableBreakpoint(int number, bool enabled) {
    const auto found = Find(number);
    if (found == breakpoints_.end()) throw DebuggerError("There is no breakpoint " + std::to_string(number) + ".");
    found->enabled = enabled;
    RebuildStops();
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

// ---------------------------------------------------------------- the stack

std::uint8_t Debugger::RamTop() const { return machine.model == MachineModel::At89c2051 ? 0x7F : 0xFF; }

std::uint8_t Debugger::StackHighWater() const { return machine.stackHigh; }

std::string Debugger::GlobalAt(std::uint8_t address) const {
    RebuildStackGuard();
    const std::uint16_t index = stackGuard_[address];
    return index != 0 && index <= guardNames_.size() ? guardNames_[index - 1] : std::string();
}

// Every byte past the top of RAM, and the bytes of each global in internal
// RAM, direct or indirect.
void Debugger::RebuildStackGuard() const {
    if (guardBuiltFor_ == std::pair{imagesTaken_, machine.model}) return;
    stackGuard_.fill(0);
    guardNames_.clear();
    const unsigned top = RamTop();
    for (unsigned address = top + 1; address < stackGuard_.size(); ++address) stackGuard_[address] = 0xFFFF;
    if (debugInfo_) {
        for (const Variable& global : GlobalsOf(*debugInfo_)) {
            const Storage& storage = global.storage;
            if (storage.kind != Storage::Kind::Memory || (storage.space != 'E' && storage.space != 'G')) continue;
            guardNames_.push_back(global.name);
            for (unsigned k = 0; k < global.type.size; ++k) {
                const unsigned address = storage.address + k;
                if (address <= top && stackGuard_[address] == 0)
                    stackGuard_[address] = static_cast<std::uint16_t>(guardNames_.size());
            }
        }
    }
    guardBuiltFor_ = {imagesTaken_, machine.model};
}

// ---------------------------------------------------------------- machine

void Debugger::SetPc(std::uint16_t address) {
    machine.pc = address;
    ++revision_;
}

bool Debugger::ProgramEnded() const {
    if ((machine.iram[sfr::IE] & ie::EA) != 0) return false;
    const std::string_view jump = opcodeInfo[machine.code[machine.pc]].mnemonic;
    if (jump != "sjmp" && jump != "ljmp" && jump != "ajmp") return false;
    return Disassemble(ProgramMemory(machine.code), machine.pc).target == machine.pc;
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
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto at = address + static_cast<std::uint32_t>(i);
        ByteOf(space, at) = bytes[i];
        if (space == MemorySpace::Sfr) LatchWrittenByte(static_cast<std::uint8_t>(at));
    }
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
