// The call stack of the firmware, read from the 8051 stack in internal RAM
// with the function records of the debug file. A call (LCALL, ACALL) or
// an interrupt pushes the return address low byte first, so the stack
// holds it as the pair (low at n - 1, high at n). Between two return
// addresses lie whatever the function pushed (saved registers, the frame
// pointer of --stack-auto builds, arguments for the next call).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/debugger/debug_info.h"

namespace vardek {

struct StackFrame {
    std::uint16_t pc = 0;  // the next instruction (inner frame) or the return address
    const debug_info::Function* function = nullptr;
    std::optional<debug_info::SourceLocation> line;  // an outer frame's is the call's
    // Where the return address out of this frame is on the stack: the
    // iram address of its high byte.
    std::optional<std::uint8_t> returnSlot;
    // --stack-auto: the frame's _bp, its locals' base.
    std::optional<std::uint8_t> framePointer;
    bool interrupted = false;  // an interrupt left this frame at pc
};

// The most frames shown; the stack has room for at most 128 return
// addresses anyway.
inline constexpr std::size_t maxFrames = 64;

// Innermost first. Without a debug file, only the frame at pc. The walk
// ends at main, at a frame outside every known function, or where no
// return address is found below the one before.
std::vector<StackFrame> CallStack(const debug_info::DebugInfo* info);

}  // namespace vardek
