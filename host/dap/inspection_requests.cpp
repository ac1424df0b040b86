// threads, stackTrace, scopes, variables, setVariable and evaluate: the
// firmware where it stands. Frames and variables references hold until the
// machine moves or is changed (the debugger's revision moves on).
#include <filesystem>

#include "core/machine_state.h"
#include "host/dap/dap_session.h"
#include "host/debugger/registers.h"
#include "host/text/hex_text.h"

namespace vardek::dap {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> MemoryOf(const Storage& storage) {
    if (storage.kind != Storage::Kind::Memory) return std::nullopt;
    switch (storage.space) {
    case 'A':
    case 'F':
        return ReferenceText(MemorySpace::Xram, storage.address);
    case 'C':
    case 'D':
        return ReferenceText(MemorySpace::Code, storage.address);
    default:
        return ReferenceText(storage.address < 0x80 ? MemorySpace::Iram : MemorySpace::Sfr, storage.address & 0xFF);
    }
}

}  // namespace

void Session::Threads(const json& request) { Respond(request, {{"threads", {{{"id", threadId}, {"name", "8051"}}}}}); }

const std::vector<StackFrame>& Session::Frames() {
    ForgetStaleStop();
    if (!frames_) frames_ = CallStack(debugger_.DebugInfo());
    return *frames_;
}

const StackFrame* Session::SelectedFrame(std::int64_t frameId) {
    if (frameId < 0 || static_cast<std::size_t>(frameId) >= Frames().size()) return nullptr;
    return &Frames()[static_cast<std::size_t>(frameId)];
}

json Session::SourceOf(const std::string& file) const {
    if (const auto known = knownSources_.find(fs::path(file).filename().string()); known != knownSources_.end())
        return {{"name", fs::path(file).filename().string()}, {"path", known->second}};
    fs::path path = file;
    if (path.is_relative() && debugger_.ImagePath()) {
        std::error_code error;
        const fs::path beside = debugger_.ImagePath()->parent_path() / path;
        if (fs::exists(beside, error)) path = beside;
    }
    return {{"name", path.filename().string()}, {"path", path.string()}};
}

void Session::StackTrace(const json& request) {
    NeedLaunched();
    const auto arguments = ArgumentsOf<StackTraceArguments>(request);
    const std::vector<StackFrame>& frames = Frames();
    json shown = json::array();
    for (std::size_t i = static_cast<std::size_t>(arguments.startFrame); i < frames.size(); ++i) {
        if (arguments.levels > 0 && shown.size() >= static_cast<std::size_t>(arguments.levels)) break;
        const StackFrame& frame = frames[i];
        json one = {{"id", i},
                    {"name", frame.function ? frame.function->Name() : HexText(frame.pc, 4)},
                    {"line", frame.line ? frame.line->line : 0},
                    {"column", 0},
                    {"instructionPointerReference", HexText(frame.pc, 4)}};
        if (frame.line) one["source"] = SourceOf(frame.line->file);
        if (frame.interrupted) one["presentationHint"] = "label";
        shown.push_back(one);
    }
    Respond(request, {{"stackFrames", shown}, {"totalFrames", frames.size()}});
}

int Session::NewScope(Scope scope) {
    scopes_.push_back(std::move(scope));
    return static_cast<int>(scopes_.size());
}

void Session::Scopes(const json& request) {
    NeedLaunched();
    const auto arguments = ArgumentsOf<ScopesArguments>(request);
    if (SelectedFrame(arguments.frameId) == nullptr) Refuse("There is no such frame now.");
    const auto index = static_cast<std::size_t>(arguments.frameId);
    json scopes = json::array();
    if (debugger_.DebugInfo() != nullptr) {
        scopes.push_back({{"name", "Locals"},
                          {"presentationHint", "locals"},
                          {"variablesReference", NewScope({Scope::Kind::Locals, index, {}})},
                          {"expensive", false}});
        scopes.push_back({{"name", "Globals"},
                          {"variablesReference", NewScope({Scope::Kind::Globals, index, {}})},
                          {"expensive", false}});
    }
    scopes.push_back({{"name", "Registers"},
                      {"presentationHint", "registers"},
                      {"variablesReference", NewScope({Scope::Kind::Registers, index, {}})},
                      {"expensive", false}});
    Respond(request, {{"scopes", scopes}});
}

const Session::Scope& Session::ScopeNumbered(std::int64_t reference) {
    ForgetStaleStop();
    if (static_cast<std::size_t>(reference) > scopes_.size())
        Refuse("The variables reference " + std::to_string(reference) + " is not one of this stop.");
    return scopes_[static_cast<std::size_t>(reference) - 1];
}

std::vector<Variable> Session::VariablesOf(const Scope& scope) {
    const debug_info::DebugInfo& info = NeedDebugInfo();
    switch (scope.kind) {
    case Scope::Kind::Locals:
        return LocalsOf(info, Frames()[scope.frame]);
    case Scope::Kind::Globals:
        return GlobalsOf(info);
    case Scope::Kind::Parts:
        return PartsOf(scope.whole, info);
    case Scope::Kind::Registers:
        break;
    }
    return {};
}

json Session::VariableJson(const Variable& variable) {
    std::string type = TypeName(variable.type);
    if (!variable.note.empty()) type += " (" + variable.note + ")";
    json one = {{"name", variable.name}, {"value", ValueText(variable, *debugger_.DebugInfo())}, {"type", type}, {"variablesReference", 0}};
    if (!PartsOf(variable, *debugger_.DebugInfo()).empty())
        one["variablesReference"] = NewScope({Scope::Kind::Parts, 0, variable});
    if (const auto reference = MemoryOf(variable.storage)) one["memoryReference"] = *reference;
    return one;
}

void Session::Variables(const json& request) {
    NeedLaunched();
    const Scope scope = ScopeNumbered(ArgumentsOf<VariablesArguments>(request).variablesReference);
    json shown = json::array();
    if (scope.kind == Scope::Kind::Registers) {
        for (const RegisterEntry& entry : RegisterEntries(debugger_))
            shown.push_back({{"name", entry.name}, {"value", entry.text}, {"variablesReference", 0}});
    } else {
        for (const Variable& variable : VariablesOf(scope)) shown.push_back(VariableJson(variable));
    }
    Respond(request, {{"variables", shown}});
}

void Session::SetVariable(const json& request) {
    NeedConfigured();
    const auto arguments = ArgumentsOf<SetVariableArguments>(request);
    const Scope scope = ScopeNumbered(arguments.variablesReference);
    if (scope.kind == Scope::Kind::Registers) {
        debugger_.WriteRegister(arguments.name, arguments.value);
        Respond(request, {{"value", RegisterNamed(debugger_, arguments.name)->text}});
        return;
    }
    for (const Variable& variable : VariablesOf(scope)) {
        if (variable.name != arguments.name) continue;
        WriteValue(variable, arguments.value);
        debugger_.NoteMachineEdit();
        Respond(request, {{"value", ValueText(variable, NeedDebugInfo())}});
        return;
    }
    Refuse("There is no variable " + arguments.name + " there.");
}

// A register's name, else a C variable of the frame; typed in the
// debug console, else a console command ("regs", "dis", "step 10").
void Session::Evaluate(const json& request) {
    NeedLaunched();
    const auto arguments = ArgumentsOf<EvaluateArguments>(request);
    if (IsLineForRxd(request)) return SendToRxd(request);
    if (const std::optional<RegisterEntry> entry = RegisterNamed(debugger_, arguments.expression)) {
        Respond(request, {{"result", entry->text}, {"variablesReference", 0}});
        return;
    }
    try {
        const debug_info::DebugInfo& info = NeedDebugInfo();
        const json shown = VariableJson(FindVariable(info, SelectedFrame(arguments.frameId), arguments.expression));
        json body = {
            {"result", shown["value"]}, {"type", shown["type"]}, {"variablesReference", shown["variablesReference"]}};
        if (shown.contains("memoryReference")) body["memoryReference"] = shown["memoryReference"];
        Respond(request, body);
    } catch (const std::exception& error) {
        if (!arguments.typed || !RunConsoleCommand(request, arguments.expression)) throw;
    }
}

// False when `line` is no console command.
bool Session::RunConsoleCommand(const json& request, const std::string& line) {
    if (!CommandInterpreter::Knows(line)) return false;
    NeedConfigured();
    const std::uint64_t before = debugger_.Revision();
    CommandOutput output;
    RunOnTarget([&](Debugger&) {
        output = console_.Execute(line);
        return StopEvent{StopReason::Paused, 0, machine.pc};
    });
    if (output.lines.size() == 1 && output.lines.front().starts_with("error: "))
        Refuse(output.lines.front().substr(std::string_view("error: ").size()));
    std::string text;
    for (const std::string& answer : output.lines) text.append(text.empty() ? "" : "\n").append(answer);
    Respond(request, {{"result", text}, {"variablesReference", 0}});
    // The machine moved or was changed: the client's frames and
    // variables references are gone.
    if (before != debugger_.Revision()) Stopped("step", output.lines.empty() ? "" : output.lines.back(), {});
    return true;
}

}  // namespace vardek::dap
