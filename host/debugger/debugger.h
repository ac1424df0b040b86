// The firmware debugger under every front end (the console, the window's
// debug docks, a debug adapter): the loaded image and its debug file, run
// control, breakpoints and the steps since reset. It drives the global
// `machine` through a Stepper, so each machine model steps as it does, and
// starts it through the DebuggedMachine its front end gave it.
//
// Not thread-safe: one thread runs and inspects; only RequestPause may be
// called from another thread (or a signal handler) while a run is going on.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/debugger/debug_error.h"
#include "host/debugger/debug_info.h"
#include "host/debugger/debugged_machine.h"
#include "core/disassembler.h"
#include "host/image/firmware_image.h"
#include "host/debugger/memory_space.h"
#include "host/debugger/stepper.h"
#include "core/write_set.h"

namespace vardek {

// One sentence saying why a debugger request cannot be done; nothing
// changed.
class DebuggerError : public DebugError {
public:
    using DebugError::DebugError;
};

struct Breakpoint {
    enum class Kind {
        Code,    // stop before the instruction at an address
        Source,  // stop before the code of a C line
        // stop after an instruction that writes an iram/SFR byte, whether
        // or not the value changes, or after a step that changes it (the
        // timers count, a model's interrupt pushes its return address)
        Watch,
    };
    int number = 0;
    Kind kind = Kind::Code;
    bool enabled = true;
    // Code: its address. Source: where its line's code starts; empty while
    // the loaded debug file has no such line.
    std::vector<std::uint16_t> addresses;
    std::string file;              // Source: as asked for
    unsigned requestedLine = 0;    // Source: as asked for
    unsigned line = 0;             // Source: the line with code it landed on
    std::uint8_t dataAddress = 0;  // Watch: 0x00-0x7F RAM, 0x80-0xFF SFR

    // One of each kind, not yet set (numbered 0).
    static Breakpoint AtCode(std::uint16_t address);
    static Breakpoint AtLine(std::string_view file, unsigned line);
    static Breakpoint Watching(std::uint8_t address);
};

enum class StopReason {
    StepsDone,       // Step: all of them
    SteppedOver,     // StepOver: back after the call, or one instruction
    SteppedOut,      // StepOut: a return left the function
    ReachedAddress,  // RunTo
    ReachedLine,     // StepLine / NextLine: at the start of a line's code
    StepLimit,       // Run, StepOver, StepOut, by line: the most steps it may run; RunUntil: its moment
    Breakpoint,      // a code or source breakpoint, before its instruction
    Watch,           // the last step wrote or changed a watched byte
    Paused,          // RequestPause
    StackOverflow,   // BreakOnStackOverflow: SP went past the top of RAM, or a push landed on a global
    WokeUp,          // Step on an idle part: an interrupt ended idle, pc at its vector
    Asleep,          // the part sleeps and nothing inside it can wake it (power-down, reset, idle)
};

struct StopEvent {
    StopReason reason = StopReason::StepsDone;
    std::uint64_t steps = 0;  // executed by this request
    std::uint16_t pc = 0;
    int breakpoint = 0;         // Breakpoint and Watch: its number
    std::uint8_t oldValue = 0;  // Watch
    std::uint8_t newValue = 0;  // Watch; StackOverflow: SP
};

class Debugger {
public:
    static constexpr std::uint64_t unlimited = ~std::uint64_t{0};
    // The steps a step over, step out or line step runs at most unless told
    // otherwise: about 100 s of the part's time at 12 MHz, so a long C line
    // still completes, yet a step that can never arrive ends by itself.
    static constexpr std::uint64_t stepRequestLimit = 100'000'000;

    // Debugs `target`, which outlives it; the machine stands as it is until
    // an image is loaded or attached.
    explicit Debugger(DebuggedMachine& target, std::unique_ptr<Stepper> stepper = std::make_unique<MachineStepper>());

    // --- The image ---
    // What came of looking for the debug file beside an image.
    struct DebugFileStatus {
        enum class Kind { None, Loaded, Unusable };
        Kind kind = Kind::None;
        // Loaded: what it holds; Unusable: one sentence saying why (the
        // debugger then works by address).
        std::string text;
    };
    // Starts the machine afresh with `image`; with `path`, also reads the
    // debug file beside it. Source breakpoints move to the new lines.
    DebugFileStatus Load(const FirmwareImage& image, const std::optional<std::filesystem::path>& path);
    // As Load, for an image the front end has just started on the target
    // itself (the window's view at start-up): the machine is not started
    // again, and the step count begins there.
    DebugFileStatus Attach(const FirmwareImage& image, const std::optional<std::filesystem::path>& path);
    // Reads the image file first; throws ImageFileError, changing nothing,
    // when it cannot or the path holds a NUL.
    DebugFileStatus LoadFile(const std::filesystem::path& path);
    // The machine from its reset values, on the target's machine as its
    // front end has it set up now, the step count 0: on the designed
    // machine with the loaded image in program memory again (undoing any
    // edits); on the part a reset on its RST pin, which keeps RAM.
    void Reset();
    const std::optional<std::filesystem::path>& ImagePath() const { return imagePath_; }
    std::size_t ImageBytes() const { return image_.bytes.size(); }
    const FirmwareImage& Image() const { return image_; }

    // --- Run control. Each runs at least one instruction (RunUntil may run
    // none), then stops at the first enabled breakpoint or watch, a pause,
    // its goal or its most steps. A request of more than a few thousand
    // steps looks for a pause between batches of them. A sleeping part runs
    // no instruction: the time to its wake-up passes (Step stops there, with
    // WokeUp), RunUntil passes the time to its moment, and every request
    // stops with Asleep where nothing inside the chip can wake it. ---
    StopEvent Step(std::uint64_t count = 1);
    // An LCALL or ACALL runs until pc is the instruction after it with SP
    // back at its level; any other instruction is one step.
    StopEvent StepOver(std::uint64_t maxSteps = stepRequestLimit);
    // Until a RET or RETI leaves SP below its level now: the return from
    // the present function (the stack grows upward).
    StopEvent StepOut(std::uint64_t maxSteps = stepRequestLimit);
    StopEvent RunTo(std::uint16_t address);
    StopEvent Run(std::uint64_t maxSteps = unlimited);
    // Every instruction that starts before `moment` on the stepper's clock,
    // as a slice of the run loop runs them to a sample's moment, but at most
    // `maxSteps`; stops with StepLimit at whichever comes first.
    StopEvent RunUntil(std::uint64_t moment, std::uint64_t maxSteps = unlimited);
    // By C line: until pc is at the start of a line's code (StepLine goes
    // into calls, NextLine steps over them). By instruction without a
    // debug file.
    StopEvent StepLine(std::uint64_t maxSteps = stepRequestLimit);
    StopEvent NextLine(std::uint64_t maxSteps = stepRequestLimit);
    // Makes the run in progress, or else the next one, stop with Paused
    // within a few thousand steps. Safe from any thread and from a signal
    // handler.
    void RequestPause() { pauseRequested_.store(true, std::memory_order_relaxed); }
    // Withdraws a request that came too late for the run it was meant for.
    void CancelPauseRequest() { pauseRequested_.store(false, std::memory_order_relaxed); }
    // Takes a pause asked for and not yet taken: a front end that runs a
    // request in short pieces (the console's real-time run) looks between them.
    bool TakePauseRequest() { return pauseRequested_.exchange(false, std::memory_order_relaxed); }
    // Called between the batches of every long request until cleared, on
    // the thread that runs it: a front end serves its client there. It may
    // change breakpoints and watches (they hold from the next batch) and
    // ask for a pause; it must not run, reset or load.
    void SetBetweenBatches(std::function<void()> callback) { betweenBatches_ = std::move(callback); }

    // --- Breakpoints; all kinds share one numbering, in the order made ---
    const Breakpoint& AddCodeBreakpoint(std::uint16_t address);
    // Throws DebuggerError when there is no debug file or it has no code
    // for the line or after it in that file.
    const Breakpoint& AddSourceBreakpoint(std::string_view file, unsigned line);
    const Breakpoint& AddWatch(std::uint8_t address);
    // What became of one breakpoint asked for in a batch.
    struct Placed {
        const Breakpoint* breakpoint = nullptr;  // valid until the breakpoints next change
        std::string refusal;                     // else why it was not set, as the Add functions say
    };
    // Deletes the breakpoints numbered `old`, then adds each of `wanted` as
    // the Add functions do (a Code breakpoint's one address, a Source one's
    // file and requestedLine, a Watch's dataAddress), in time n log n: an
    // editor sends all of a file's breakpoints in one request. A number in
    // `old` that is no longer a breakpoint's (another front end deleted it)
    // is passed over.
    std::vector<Placed> ReplaceBreakpoints(std::span<const int> old, std::span<const Breakpoint> wanted);
    // The breakpoints a front end sets as one group, such as all of a source
    // file's or all its instruction breakpoints, each request of which
    // replaces the group's breakpoints before it, as ReplaceBreakpoints
    // does. A group's breakpoints deleted meanwhile are passed over.
    std::vector<Placed> ReplaceGroup(const std::string& group, std::span<const Breakpoint> wanted);
    void DeleteBreakpoint(int number);  // throws DebuggerError for an unknown number
    void EnableBreakpoint(int number, bool enabled);
    const std::vector<Breakpoint>& Breakpoints() const { return breakpoints_; }

    // --- The stack ---
    // Stop after an instruction that moves SP up past the top of RAM, or
    // onto a byte of a global variable in internal RAM (with a debug file).
    void BreakOnStackOverflow(bool on) { stackGuarded_ = on; }
    bool BreaksOnStackOverflow() const { return stackGuarded_; }
    // The last byte of internal RAM: 0x7F on the part, 0xFF on the designed machine.
    std::uint8_t RamTop() const;
    // The highest SP since reset, and the global whose byte SP stands on
    // (empty for none).
    std::uint8_t StackHighWater() const;
    std::string GlobalAt(std::uint8_t address) const;

    // --- The machine as the debugger shows it ---
    DebuggedMachine& target() const { return target_; }
    std::uint64_t StepsSinceReset() const { return stepsSinceReset_; }
    // Steps the real-time run loop executed outside the debugger.
    void AddStepsRunElsewhere(std::uint64_t steps) {
        stepsSinceReset_ += steps;
        ++revision_;
    }
    std::optional<std::uint64_t> CyclesSinceReset() const { return stepper_->Cycles(); }
    void SetPc(std::uint16_t address);
    // Sets a register that RegisterEntries shows, named in any case: PC
    // and DPTR take 16 bits, the byte registers (PSW too) 8. `text` is a C
    // literal, or starts with one as a shown value does ("0x81 CY=1 ...").
    // Throws DebuggerError, changing nothing, for a name or value it
    // cannot take.
    void WriteRegister(std::string_view name, std::string_view text);
    // The firmware has stopped for good: it jumps to itself with
    // interrupts off, as `while (1) {}` compiles.
    bool ProgramEnded() const;
    // Throws DebuggerError when the range leaves the space.
    std::vector<std::uint8_t> ReadMemory(MemorySpace space, std::uint32_t address, std::size_t length) const;
    void WriteMemory(MemorySpace space, std::uint32_t address, std::span<const std::uint8_t> bytes);

    // --- What a front end may keep ---
    // Moves on with every change the debugger makes or is told of: a load,
    // a reset, every run and step, SetPc, WriteMemory, NoteMachineEdit.
    // Frames, scopes and variables kept from one revision are stale at the
    // next: the machine may have moved, and a load replaces the debug file
    // that frames point into.
    std::uint64_t Revision() const { return revision_; }
    // A front end changed the machine itself (a C variable's bytes, a
    // register).
    void NoteMachineEdit() { ++revision_; }

    // --- The debug file ---
    const debug_info::DebugInfo* DebugInfo() const { return debugInfo_ ? &*debugInfo_ : nullptr; }
    std::optional<debug_info::SourceLocation> LineAt(std::uint16_t pc) const;
    std::string FunctionNameAt(std::uint16_t pc) const;  // empty outside every known function
    // Function names for the disassembly's call and jump targets.
    SymbolLookup Labels() const;

private:
    struct Goal;
    struct WatchedByte {
        int number;
        std::uint8_t address;
        std::uint8_t last;
    };

    DebugFileStatus TakeImage(const FirmwareImage& image, const std::optional<std::filesystem::path>& path);
    DebugFileStatus LoadDebugFile(const std::filesystem::path& file);
    void Restarted();
    StopEvent Execute(const Goal& goal);
    template <class ConcreteStepper>
    std::optional<StopEvent> RunBatch(ConcreteStepper& stepper, const Goal& goal, std::uint64_t count);
    template <bool Watching, bool ToMoment, bool Guarding, class ConcreteStepper>
    std::optional<StopEvent> RunLoop(ConcreteStepper& stepper, const Goal& goal, std::uint64_t count);
    std::optional<StopEvent> StopAtCode(const Goal& goal, std::uint64_t steps) const;
    static std::optional<StopEvent> WhileAsleep(const Goal& goal, std::uint64_t steps, std::uint64_t moment);
    static std::optional<StopEvent> StopAtWatch(std::span<WatchedByte> watches, const WriteSet& writes,
                                                std::uint64_t steps);
    bool PausedBetweenBatches();
    StopEvent LineStep(bool overCalls, std::uint64_t maxSteps);
    const Breakpoint& AddOne(Breakpoint breakpoint);
    std::vector<Breakpoint>::iterator Find(int number);
    void RebuildStops();
    // Built when first needed after a load or a change of model.
    void RebuildStackGuard() const;
    bool CodeStopAt(std::uint16_t address) const { return (codeStops_[address >> 6] >> (address & 63)) & 1; }

    DebuggedMachine& target_;
    std::unique_ptr<Stepper> stepper_;
    FirmwareImage image_;
    std::optional<std::filesystem::path> imagePath_;
    std::optional<debug_info::DebugInfo> debugInfo_;
    std::vector<Breakpoint> breakpoints_;
    int nextNumber_ = 1;
    // One bit per code address with an enabled breakpoint, tested after
    // every step; the watched bytes, looked for in the write set of each
    // instruction and compared after its step.
    std::array<std::uint64_t, 65536 / 64> codeStops_{};
    std::vector<WatchedByte> watches_;
    // The bytes a push may not reach: those past the top of RAM, and each
    // global's in internal RAM (the index of its name in guardNames_, + 1).
    bool stackGuarded_ = false;
    mutable std::array<std::uint16_t, 256> stackGuard_{};
    mutable std::vector<std::string> guardNames_;
    mutable std::optional<std::pair<std::uint64_t, MachineModel>> guardBuiltFor_;  // imagesTaken_ and the model
    std::uint64_t imagesTaken_ = 0;
    std::map<std::string, std::vector<int>, std::less<>> groups_;  // ReplaceGroup's, by name
    std::uint64_t stepsSinceReset_ = 0;
    std::uint64_t revision_ = 0;
    std::atomic<bool> pauseRequested_{false};
    std::function<void()> betweenBatches_;
};

}  // namespace vardek
