// libFuzzer target: any bytes as an SDCC debug file, then what the
// debugger's front ends ask of one that was read: the call stack from each
// function, each frame's locals and the globals with their values, types,
// places and parts, a value written to each, variables found by name, and
// the lines at and of addresses. The machine's memory holds the input's
// bytes, so the stack walk and the values see varied ones. Every input is
// refused with DebugFileError or answered; the sanitizers catch the rest.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "host/debugger/call_stack.h"
#include "host/debugger/debug_info.h"
#include "core/machine_state.h"
#include "host/debugger/variables.h"

namespace vardek {

namespace {

using debug_info::DebugInfo;

// Enough to reach every kind of part without an array of 256 structs of
// arrays making one input take seconds.
constexpr int maxPartDepth = 3;
constexpr int maxVariablesShown = 2000;
constexpr std::size_t maxFunctionsWalked = 32;

// The bytes over and over, from the start of `memory` to its end.
void Tile(std::span<std::uint8_t> memory, std::string_view bytes) {
    if (bytes.empty()) return;
    for (std::size_t at = 0; at < memory.size(); at += bytes.size())
        std::memcpy(memory.data() + at, bytes.data(), std::min(bytes.size(), memory.size() - at));
}

void FillMachine(std::string_view bytes) {
    machine = MachineState{};
    Tile(machine.iram, bytes);
    Tile(machine.xram, bytes);
    Tile(machine.code, bytes.substr(bytes.size() / 2));
}

class Inspector {
public:
    explicit Inspector(const DebugInfo& info) : info_(info) {}

    void Frames() {
        for (const StackFrame& frame : CallStack(&info_)) {
            for (const Variable& local : LocalsOf(info_, frame)) {
                Show(local, 0);
                Find(&frame, local.name);
            }
        }
    }
    void Globals() {
        for (const Variable& global : GlobalsOf(info_)) {
            Show(global, 0);
            Find(nullptr, global.name);
        }
        GlobalVariables(info_);
    }

private:
    void Show(const Variable& variable, int depth) {
        if (++shown_ > maxVariablesShown) return;
        ValueText(variable, info_);
        TypeName(variable.type);
        StorageText(variable.storage);
        for (const char* value : {"0", "1", "-1", "0x7fffffff", "-2147483648", "4294967295"}) {
            try {
                WriteValue(variable, value);
            } catch (const VariableError&) {}
        }
        if (depth >= maxPartDepth) return;
        for (const Variable& part : PartsOf(variable, info_)) Show(part, depth + 1);
    }
    // By name, and as paths into it the way a user types them.
    void Find(const StackFrame* frame, const std::string& name) {
        for (const std::string& path : {name, name + "[0]", name + "[1].x", name + ".low"}) {
            try {
                ValueText(FindVariable(info_, frame, path), info_);
            } catch (const VariableError&) {}
        }
    }

    const DebugInfo& info_;
    int shown_ = 0;
};

void AskOfAddresses(const DebugInfo& info) {
    for (std::uint32_t address : {0u, 1u, 0x7Fu, 0xFFFFu}) {
        info.LineAt(static_cast<std::uint16_t>(address));
        info.IsLineStart(static_cast<std::uint16_t>(address));
        info.LabelAt(static_cast<std::uint16_t>(address));
    }
    std::size_t asked = 0;
    for (const debug_info::LineRecord& line : info.lines) {
        if (++asked > maxFunctionsWalked) break;
        info.LineAt(line.address);
        info.ResolveLine(line.file, line.line);
    }
}

}  // namespace

}  // namespace vardek

using namespace vardek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    DebugInfo info;
    try {
        info = debug_info::ParseDebugFile(text, "fuzz.cdb");
    } catch (const debug_info::DebugFileError&) {
        return 0;
    }
    FillMachine(text);
    AskOfAddresses(info);
    Inspector inspector(info);
    inspector.Globals();
    std::size_t walked = 0;
    for (const debug_info::Function& function : info.functions) {
        if (!function.start || ++walked > maxFunctionsWalked) continue;
        machine.pc = *function.start;
        inspector.Frames();
    }
    return 0;
}
