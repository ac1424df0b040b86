// setBreakpoints, setInstructionBreakpoints, dataBreakpointInfo and
// setDataBreakpoints. Each request of a kind replaces the breakpoints the
// last one of its kind set (for a source file, those of that file), all in
// one change of the debugger, and only once the whole request is read: one
// that fails changes nothing.
#include <filesystem>

#include "core/disassembler.h"
#include "host/dap/dap_session.h"
#include "host/debugger/registers.h"
#include "host/text/hex_text.h"
#include "host/text/no_case.h"

namespace vardek::dap {

namespace {

namespace fs = std::filesystem;

// The groups the debugger keeps this adapter's breakpoints in.
constexpr std::string_view sourceGroupPrefix = "dap source ";
const std::string instructionGroup = "dap instructions";
const std::string dataGroup = "dap data";

// The SFR of that name, in any case.
std::optional<std::uint8_t> SfrNamed(const std::string& name) {
    for (int address = 0x80; address <= 0xFF; ++address) {
        const auto sfrName = SfrName(static_cast<std::uint8_t>(address));
        if (sfrName && EqualNoCase(*sfrName, name)) return static_cast<std::uint8_t>(address);
    }
    return std::nullopt;
}

// The byte of internal RAM or the SFR that holds a variable of one byte
// or more there.
std::optional<std::uint8_t> ByteOf(const Variable& variable) {
    const Storage& storage = variable.storage;
    if (storage.kind == Storage::Kind::Memory &&
        (storage.space == 'E' || storage.space == 'G' || storage.space == 'B' || storage.space == 'I'))
        return static_cast<std::uint8_t>(storage.address);
    if (storage.kind == Storage::Kind::Registers) return storage.registers.front();
    return std::nullopt;
}

}  // namespace

void Session::SetBreakpoints(const json& request) {
    NeedLaunched();
    const auto arguments = ArgumentsOf<SetBreakpointsArguments>(request);
    const std::string file = fs::path(arguments.path).filename().string();
    std::vector<Wanted> wanted;
    for (unsigned line : arguments.lines) wanted.push_back({Breakpoint::AtLine(file, line), {}});
    knownSources_[file] = arguments.path;
    const json answers =
        ReplaceGroup(std::string(sourceGroupPrefix) + arguments.path, wanted, [&](const Breakpoint& breakpoint) {
            return json{{"line", breakpoint.line},
                        {"source", {{"path", arguments.path}}},
                        {"instructionReference", HexText(breakpoint.addresses.front(), 4)}};
        });
    Respond(request, {{"breakpoints", answers}});
}

void Session::SetInstructionBreakpoints(const json& request) {
    NeedLaunched();
    std::vector<Wanted> wanted;
    for (const auto& [reference, offset] : ArgumentsOf<InstructionBreakpointArguments>(request).breakpoints) {
        const std::int64_t at = reference.address + offset;
        if (reference.space != MemorySpace::Code || at < 0 || at > 0xFFFF) {
            wanted.push_back({std::nullopt, "An instruction breakpoint is a code address."});
        } else {
            wanted.push_back({Breakpoint::AtCode(static_cast<std::uint16_t>(at)), {}});
        }
    }
    const json answers = ReplaceGroup(instructionGroup, wanted, [](const Breakpoint& breakpoint) {
        return json{{"instructionReference", HexText(breakpoint.addresses.front(), 4)}};
    });
    Respond(request, {{"breakpoints", answers}});
}

// A data breakpoint's id is the byte's reference, "sfr:0x90": a name
// of a register or a one-byte-or-more variable in internal RAM.
void Session::DataBreakpointInfo(const json& request) {
    NeedLaunched();
    const std::string name = ArgumentsOf<DataBreakpointInfoArguments>(request).name;
    const std::optional<std::uint8_t> address = DataAddressOf(name);
    if (!address) {
        Respond(request, {{"dataId", nullptr}, {"description", name + " is not a byte of internal RAM or an SFR."}});
        return;
    }
    const MemorySpace space = *address < 0x80 ? MemorySpace::Iram : MemorySpace::Sfr;
    Respond(request, {{"dataId", ReferenceText(space, *address)},
                      {"description", "when the firmware changes " + name + " (" + ReferenceText(space, *address) + ")"},
                      {"accessTypes", {"write"}},
                      {"canPersist", true}});
}

std::optional<std::uint8_t> Session::DataAddressOf(const std::string& name) {
    if (const std::optional<RegisterEntry> entry = RegisterNamed(debugger_, name); entry && entry->iramAddress)
        return entry->iramAddress;
    if (const std::optional<std::uint8_t> sfr = SfrNamed(name)) return sfr;
    if (debugger_.DebugInfo() != nullptr) {
        try {
            if (const auto byte = ByteOf(FindVariable(*debugger_.DebugInfo(), SelectedFrame(0), name))) return byte;
        } catch (const VariableError&) {}
    }
    return DataByteReference(name);
}

void Session::SetDataBreakpoints(const json& request) {
    NeedLaunched();
    std::vector<Wanted> wanted;
    for (const std::string& id : ArgumentsOf<DataBreakpointsArguments>(request).dataIds) {
        if (const std::optional<std::uint8_t> address = DataByteReference(id)) {
            wanted.push_back({Breakpoint::Watching(*address), {}});
        } else {
            wanted.push_back({std::nullopt, "'" + id + "' is not an iram or sfr byte."});
        }
    }
    Respond(request, {{"breakpoints", ReplaceGroup(dataGroup, wanted, [](const Breakpoint&) { return json::object(); })}});
}

// The firmware's one exception: the stack running over the top of RAM or
// onto a global variable.
void Session::SetExceptionBreakpoints(const json& request) {
    const json& arguments = request.value("arguments", json::object());
    bool stackOverflow = false;
    json placed = json::array();  // one for each filter asked for, in its order
    for (const json& filter : arguments.value("filters", json::array())) {
        const bool known = filter.is_string() && filter.get<std::string>() == "stackOverflow";
        stackOverflow = stackOverflow || known;
        placed.push_back({{"verified", known}});
    }
    debugger_.BreakOnStackOverflow(stackOverflow);
    Respond(request, {{"breakpoints", placed}});
}

// The answer to each entry, in order: `shown` and its id for one that is
// set, else why not.
json Session::ReplaceGroup(const std::string& group, const std::vector<Wanted>& wanted,
                           const std::function<json(const Breakpoint&)>& shown) {
    std::vector<Breakpoint> breakpoints;
    for (const Wanted& one : wanted)
        if (one.breakpoint) breakpoints.push_back(*one.breakpoint);
    const std::vector<Debugger::Placed> placed = debugger_.ReplaceGroup(group, breakpoints);
    json answers = json::array();
    auto next = placed.begin();
    for (const Wanted& one : wanted) {
        const Debugger::Placed* outcome = one.breakpoint ? &*next++ : nullptr;
        if (outcome != nullptr && outcome->breakpoint != nullptr) {
            json answer = shown(*outcome->breakpoint);
            answer["id"] = outcome->breakpoint->number;
            answer["verified"] = true;
            answers.push_back(std::move(answer));
            continue;
        }
        json answer = {{"verified", false}, {"message", outcome != nullptr ? outcome->refusal : one.refusal}};
        if (one.breakpoint && one.breakpoint->kind == Breakpoint::Kind::Source)
            answer["line"] = one.breakpoint->requestedLine;
        answers.push_back(std::move(answer));
    }
    return answers;
}

}  // namespace vardek::dap
