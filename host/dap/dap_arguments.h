// The arguments of the adapter's requests, read with nlohmann's from_json
// into one struct per request and checked whole before the request does
// anything: a missing or mistyped argument, a number out of its range or
// a path with a NUL refuses the request with a RequestError that names it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/machine_state.h"
#include "host/debugger/debug_error.h"
#include "host/debugger/memory_space.h"

namespace vardek::dap {

using nlohmann::json;

inline constexpr std::size_t maxDisassembledInstructions = 4096;
inline constexpr std::int64_t maxMemoryBytes = 65536;
inline constexpr std::int64_t maxSourceLine = 1'000'000;

// A request the client cannot make now, or with these arguments: the
// message of its error response.
class RequestError : public DebugError {
public:
    using DebugError::DebugError;
};

[[noreturn]] void Refuse(const std::string& message);

// The request's "arguments" object, an empty one when it has none.
const json& Arguments(const json& request);

template <class Wanted>
Wanted ArgumentsOf(const json& request) {
    return Arguments(request).get<Wanted>();
}

// ------------------------------------------------------------------ memory references

struct MemoryAddress {
    MemorySpace space = MemorySpace::Code;
    std::int64_t address = 0;
};

// "iram", "sfr:0x90", "xram:0x0100", "code:0x0068"; a bare "0x0068" is
// program memory, as disassembly references are. A reference without an
// address is the start of its space.
MemoryAddress MemoryReference(const std::string& reference);
// A byte that a data breakpoint watches: a reference in iram or sfr up to
// 0xff, or a bare number up to 0xff, which is in one of them; none for
// anything else.
std::optional<std::uint8_t> DataByteReference(const std::string& reference);
std::string ReferenceText(MemorySpace space, std::uint32_t address);

// ------------------------------------------------------------------ the requests' arguments

struct LaunchArguments {
    std::optional<MachineModel> model;
    std::optional<std::uint32_t> crystalHz;
    bool stopOnEntry = false;
    std::optional<std::string> program;  // a path without a NUL
    std::optional<std::string> stimulus;  // the same: the part's pins driven from outside
    std::optional<std::string> coverage;  // the same: the lcov tracefile written at disconnect
};

struct SetBreakpointsArguments {
    std::string path;  // of the source
    std::vector<unsigned> lines;
};

struct InstructionBreakpointArguments {
    struct Entry {
        MemoryAddress reference;
        std::int64_t offset = 0;
    };
    std::vector<Entry> breakpoints;
};

struct DataBreakpointInfoArguments {
    std::string name;
};

struct DataBreakpointsArguments {
    std::vector<std::string> dataIds;
};

struct StepArguments {
    bool byInstruction = false;  // else by C line
};

struct StackTraceArguments {
    std::int64_t startFrame = 0;
    std::int64_t levels = 0;  // 0: all
};

struct ScopesArguments {
    std::int64_t frameId = 0;
};

struct VariablesArguments {
    std::int64_t variablesReference = 0;
};

struct SetVariableArguments {
    std::int64_t variablesReference = 0;
    std::string name;
    std::string value;
};

struct EvaluateArguments {
    std::string expression;  // without the blanks around it
    bool typed = false;      // in the debug console, so perhaps a console command
    std::int64_t frameId = 0;
};

struct ReadMemoryArguments {
    MemoryAddress reference;
    std::int64_t offset = 0;
    std::int64_t count = 0;
};

struct WriteMemoryArguments {
    MemoryAddress reference;
    std::int64_t offset = 0;
    std::vector<std::uint8_t> data;
};

struct DisassembleArguments {
    MemoryAddress reference;  // in program memory
    std::int64_t offset = 0;
    std::int64_t instructionOffset = 0;
    std::int64_t instructionCount = 0;
};

void from_json(const json& arguments, LaunchArguments& read);
void from_json(const json& arguments, SetBreakpointsArguments& read);
void from_json(const json& arguments, InstructionBreakpointArguments& read);
void from_json(const json& arguments, DataBreakpointInfoArguments& read);
void from_json(const json& arguments, DataBreakpointsArguments& read);
void from_json(const json& arguments, StepArguments& read);
void from_json(const json& arguments, StackTraceArguments& read);
void from_json(const json& arguments, ScopesArguments& read);
void from_json(const json& arguments, VariablesArguments& read);
void from_json(const json& arguments, SetVariableArguments& read);
void from_json(const json& arguments, EvaluateArguments& read);
void from_json(const json& arguments, ReadMemoryArguments& read);
void from_json(const json& arguments, WriteMemoryArguments& read);
void from_json(const json& arguments, DisassembleArguments& read);

}  // namespace vardek::dap
