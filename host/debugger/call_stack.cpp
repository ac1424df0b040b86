#include "host/debugger/call_stack.h"

#include "core/machine_state.h"
#include "core/opcode_info.h"

namespace vardek {

namespace {

using debug_info::DebugInfo;
using debug_info::Function;

// Bank 0's registers sit below; SDCC starts the stack above them.
constexpr std::uint8_t lowestStackByte = 0x08;
// The prologue of a --stack-auto function is within its first bytes.
constexpr std::uint16_t prologueBytes = 16;

constexpr std::uint8_t lcallOpcode = 0x12;
constexpr std::uint8_t acallOpcodeLowBits = 0x11;  // aaa10001
constexpr std::uint8_t pushOpcode = 0xC0;
constexpr std::uint8_t retiOpcode = 0x32;
constexpr std::uint8_t movDirectDirectOpcode = 0x85;

std::uint8_t CodeByte(std::uint32_t address) { return machine.code[address & 0xFFFF]; }

// The target of the LCALL or ACALL that `returnAddress` follows.
std::optional<std::uint16_t> CallBefore(std::uint16_t returnAddress) {
    const std::uint16_t lcall = returnAddress - 3;
    if (CodeByte(lcall) == lcallOpcode) return FarBranchTarget(machine.code, lcall);
    const std::uint16_t acall = returnAddress - 2;
    if ((CodeByte(acall) & 0x1F) == acallOpcodeLowBits) return FarBranchTarget(machine.code, acall);
    return std::nullopt;
}

// A call into `callee` returns to `returnAddress`: a call stands before it,
// and it goes to the callee or to code the debug file does not know (a
// library routine, a call through a pointer). A call to another known
// function is a stale address left by an earlier call.
bool ReturnsFrom(const DebugInfo& info, const Function* callee, std::uint16_t returnAddress) {
    if (info.FunctionAt(returnAddress) == nullptr) return false;
    const auto target = CallBefore(returnAddress);
    if (!target) return false;
    if (callee == nullptr || callee->start == *target) return true;
    const Function* targetFunction = info.FunctionAt(*target);
    return targetFunction == nullptr;
}

std::uint16_t AddressAt(std::uint8_t highSlot) {
    return static_cast<std::uint16_t>(machine.iram[highSlot] << 8 |
                                      machine.iram[static_cast<std::uint8_t>(highSlot - 1)]);
}

// The bytes an interrupt handler pushed before pc: its prologue's PUSH
// instructions, none at its RETI.
unsigned InterruptPushes(const Function& handler, std::uint16_t pc) {
    if (CodeByte(pc) == retiOpcode) return 0;
    unsigned pushes = 0;
    for (std::uint32_t at = *handler.start; at < pc && CodeByte(at) == pushOpcode; at += 2) ++pushes;
    return pushes;
}

// The high byte of the return address out of `frame`, looked for from
// `top` down.
std::optional<std::uint8_t> FindReturnSlot(const DebugInfo& info, const StackFrame& frame, unsigned top) {
    if (frame.function != nullptr && frame.function->isInterrupt) {
        const unsigned pushes = InterruptPushes(*frame.function, frame.pc);
        if (top < pushes + lowestStackByte + 1) return std::nullopt;
        const auto slot = static_cast<std::uint8_t>(top - pushes);
        if (info.FunctionAt(AddressAt(slot)) == nullptr) return std::nullopt;
        return slot;
    }
    for (unsigned slot = top; slot > lowestStackByte; --slot) {
        if (ReturnsFrom(info, frame.function, AddressAt(static_cast<std::uint8_t>(slot))))
            return static_cast<std::uint8_t>(slot);
    }
    return std::nullopt;
}

// Where a --stack-auto function keeps its frame pointer, from its prologue
// "push _bp; mov _bp,sp": the iram address of _bp, and the prologue's end.
struct FramePointerUse {
    std::uint8_t bpAddress;
    std::uint16_t afterPrologue;
};

std::optional<FramePointerUse> FramePointerOf(const Function* function) {
    if (function == nullptr || !function->start) return std::nullopt;
    // Counted past the top of program memory, where the code wraps.
    for (std::uint32_t at = *function->start; at - *function->start < prologueBytes;) {
        const std::uint8_t opcode = CodeByte(at);
        if (opcode == movDirectDirectOpcode && CodeByte(at + 1) == sfr::SP)
            return FramePointerUse{CodeByte(at + 2), static_cast<std::uint16_t>(at + 3)};
        at += opcodeInfo[opcode].length;
    }
    return std::nullopt;
}

// Each --stack-auto frame's _bp: the register's value for the innermost
// frame past its prologue, the one its callee saved for the others.
void SetFramePointers(std::vector<StackFrame>& frames) {
    std::optional<std::uint8_t> bp;
    for (const StackFrame& frame : frames) {
        if (auto use = FramePointerOf(frame.function)) {
            bp = machine.iram[use->bpAddress];
            break;
        }
    }
    for (std::size_t i = 0; i < frames.size() && bp; ++i) {
        StackFrame& frame = frames[i];
        const auto use = FramePointerOf(frame.function);
        if (!use) continue;
        if (i == 0 && frame.pc < use->afterPrologue) continue;  // its _bp not set yet
        frame.framePointer = bp;
        bp = machine.iram[*bp];  // the caller's, pushed by the prologue
    }
}

}  // namespace

std::vector<StackFrame> CallStack(const DebugInfo* info) {
    std::vector<StackFrame> frames;
    StackFrame inner;
    inner.pc = machine.pc;
    if (info != nullptr) {
        inner.function = info->FunctionAt(inner.pc);
        inner.line = info->LineAt(inner.pc);
    }
    frames.push_back(inner);
    if (info == nullptr) return frames;

    unsigned top = machine.iram[sfr::SP];
    while (frames.size() < maxFrames) {
        StackFrame& callee = frames.back();
        if (callee.function != nullptr && callee.function->Name() == "main") break;
        const auto slot = FindReturnSlot(*info, callee, top);
        if (!slot) break;
        callee.returnSlot = slot;
        StackFrame caller;
        caller.pc = AddressAt(*slot);
        caller.function = info->FunctionAt(caller.pc);
        caller.interrupted = callee.function != nullptr && callee.function->isInterrupt;
        // The line of the call, which ends just before the return address;
        // an interrupted frame is at the instruction it will go on with.
        caller.line = info->LineAt(caller.interrupted ? caller.pc : static_cast<std::uint16_t>(caller.pc - 1));
        frames.push_back(caller);
        top = *slot - 2u;
    }
    SetFramePointers(frames);
    return frames;
}

}  // namespace vardek
