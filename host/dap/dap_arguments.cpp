#include "host/dap/dap_arguments.h"

#include <cstdint>

#include "host/dap/base64.h"
#include "host/run/machine_setup.h"
#include "host/text/c_literal.h"
#include "host/text/hex_text.h"

namespace vardek::dap {

namespace {

const json& Required(const json& arguments, const char* name) {
    const auto found = arguments.find(name);
    if (found == arguments.end() || found->is_null()) Refuse(std::string("The argument '") + name + "' is missing.");
    return *found;
}

// None for an argument not given, or given as null.
const json* Given(const json& arguments, const char* name) {
    const auto found = arguments.find(name);
    return found != arguments.end() && !found->is_null() ? &*found : nullptr;
}

std::string RequiredString(const json& arguments, const char* name) {
    const json& value = Required(arguments, name);
    if (!value.is_string()) Refuse(std::string("The argument '") + name + "' is not a string.");
    return value.get<std::string>();
}

// The number as the client wrote it, past 2^63 too.
std::int64_t Integer(const json& value, const char* name, std::int64_t least, std::int64_t most) {
    if (!value.is_number_integer()) Refuse(std::string("The argument '") + name + "' is not a whole number.");
    const bool huge = value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX);
    if (huge || value.get<std::int64_t>() < least || value.get<std::int64_t>() > most)
        Refuse(std::string("The argument '") + name + "' is " + value.dump() + ", outside " + std::to_string(least) +
               " to " + std::to_string(most) + ".");
    return value.get<std::int64_t>();
}

std::int64_t RequiredInteger(const json& arguments, const char* name, std::int64_t least, std::int64_t most) {
    return Integer(Required(arguments, name), name, least, most);
}

std::int64_t OptionalInteger(const json& arguments, const char* name, std::int64_t least, std::int64_t most) {
    const json* given = Given(arguments, name);
    return given != nullptr ? Integer(*given, name, least, most) : 0;
}

bool OptionalBool(const json& arguments, const char* name) {
    const json* given = Given(arguments, name);
    if (given == nullptr) return false;
    if (!given->is_boolean()) Refuse(std::string("The argument '") + name + "' is not true or false.");
    return given->get<bool>();
}

// A NUL ends a path for the system, which would open another file than
// the one named.
std::string RequiredPath(const json& arguments, const char* name) {
    std::string path = RequiredString(arguments, name);
    if (path.find('\0') != std::string::npos)
        Refuse(std::string("The argument '") + name + "' holds a NUL character, which no path can.");
    return path;
}

// The object entries of a list argument, all checked before any is used.
std::vector<const json*> ObjectList(const json& list, const char* name) {
    if (!list.is_array()) Refuse(std::string("The argument '") + name + "' is not a list.");
    std::vector<const json*> entries;
    for (const json& entry : list) {
        if (!entry.is_object()) Refuse(std::string("An entry of '") + name + "' is not an object.");
        entries.push_back(&entry);
    }
    return entries;
}

MemoryAddress RequiredReference(const json& arguments, const char* name) {
    return MemoryReference(RequiredString(arguments, name));
}

// "designed" (the default) or "at89c2051".
std::optional<MachineModel> ModelArgument(const json& arguments) {
    const json* model = Given(arguments, "model");
    if (model == nullptr) return std::nullopt;
    if (!model->is_string()) Refuse("The argument 'model' is not a string.");
    if (*model == "at89c2051") return MachineModel::At89c2051;
    if (*model == "designed") return MachineModel::Designed;
    Refuse("The model '" + model->get<std::string>() + "' is not \"designed\" or \"at89c2051\".");
}

// The part's crystal in whole Hz.
std::optional<std::uint32_t> CrystalArgument(const json& arguments) {
    const json* crystal = Given(arguments, "crystal");
    if (crystal == nullptr) return std::nullopt;
    if (!crystal->is_number_integer() || crystal->get<std::int64_t>() < minCrystalHz ||
        crystal->get<std::int64_t>() > maxCrystalHz)
        Refuse("The argument 'crystal' is the crystal's frequency in whole Hz, from 1000 to 24000000.");
    return static_cast<std::uint32_t>(crystal->get<std::int64_t>());
}

}  // namespace

void Refuse(const std::string& message) { throw RequestError(message); }

const json& Arguments(const json& request) {
    static const json none = json::object();
    const auto found = request.find("arguments");
    if (found == request.end()) return none;
    if (!found->is_object()) Refuse("The arguments are not an object.");
    return *found;
}

// ------------------------------------------------------------------ memory references

MemoryAddress MemoryReference(const std::string& reference) {
    const std::size_t colon = reference.find(':');
    const std::string name = reference.substr(0, colon);
    std::optional<MemorySpace> space = MemorySpaceNamed(name);
    std::string number = colon == std::string::npos ? std::string() : reference.substr(colon + 1);
    if (!space && colon == std::string::npos && reference.starts_with("0x")) {
        space = MemorySpace::Code;
        number = reference;
    }
    if (!space)
        Refuse("The memory reference '" + reference +
               "' names no memory; say iram, sfr, xram or code, as in sfr:0x90.");
    if (number.empty()) return {*space, InfoOf(*space).first};
    const std::optional<std::uint64_t> address = ParseCLiteral(number);
    if (!address || *address > 0xFFFF) Refuse("The memory reference '" + reference + "' has no address in range.");
    return {*space, static_cast<std::int64_t>(*address)};
}

std::optional<std::uint8_t> DataByteReference(const std::string& reference) {
    MemoryAddress byte;
    try {
        byte = MemoryReference(reference);
    } catch (const RequestError&) {
        return std::nullopt;
    }
    const bool bare = byte.space == MemorySpace::Code && !reference.starts_with("code");  // iram or an SFR
    if (!bare && byte.space != MemorySpace::Iram && byte.space != MemorySpace::Sfr) return std::nullopt;
    if (byte.address > 0xFF) return std::nullopt;
    return static_cast<std::uint8_t>(byte.address);
}

std::string ReferenceText(MemorySpace space, std::uint32_t address) {
    return std::string(InfoOf(space).name) + ":" + HexText(address, InfoOf(space).addressDigits);
}

// ------------------------------------------------------------------ the requests' arguments

void from_json(const json& arguments, LaunchArguments& read) {
    read.model = ModelArgument(arguments);
    read.crystalHz = CrystalArgument(arguments);
    read.stopOnEntry = OptionalBool(arguments, "stopOnEntry");
    if (Given(arguments, "program") != nullptr) read.program = RequiredPath(arguments, "program");
    if (Given(arguments, "stimulus") != nullptr) read.stimulus = RequiredPath(arguments, "stimulus");
    if (Given(arguments, "coverage") != nullptr) read.coverage = RequiredPath(arguments, "coverage");
}

void from_json(const json& arguments, SetBreakpointsArguments& read) {
    const json& source = Required(arguments, "source");
    if (!source.is_object()) Refuse("The argument 'source' is not an object.");
    read.path = RequiredPath(source, "path");
    if (const json* breakpoints = Given(arguments, "breakpoints")) {
        for (const json* entry : ObjectList(*breakpoints, "breakpoints"))
            read.lines.push_back(static_cast<unsigned>(RequiredInteger(*entry, "line", 1, maxSourceLine)));
    }
}

void from_json(const json& arguments, InstructionBreakpointArguments& read) {
    for (const json* entry : ObjectList(Required(arguments, "breakpoints"), "breakpoints")) {
        const MemoryAddress reference = RequiredReference(*entry, "instructionReference");
        read.breakpoints.push_back({reference, OptionalInteger(*entry, "offset", -0xFFFF, 0xFFFF)});
    }
}

void from_json(const json& arguments, DataBreakpointInfoArguments& read) {
    read.name = RequiredString(arguments, "name");
}

void from_json(const json& arguments, DataBreakpointsArguments& read) {
    for (const json* entry : ObjectList(Required(arguments, "breakpoints"), "breakpoints"))
        read.dataIds.push_back(RequiredString(*entry, "dataId"));
}

void from_json(const json& arguments, StepArguments& read) {
    read.byInstruction = arguments.value("granularity", json("")) == "instruction";
}

void from_json(const json& arguments, StackTraceArguments& read) {
    read.startFrame = OptionalInteger(arguments, "startFrame", 0, INT32_MAX);
    read.levels = OptionalInteger(arguments, "levels", 0, INT32_MAX);
}

void from_json(const json& arguments, ScopesArguments& read) {
    read.frameId = RequiredInteger(arguments, "frameId", 0, INT32_MAX);
}

void from_json(const json& arguments, VariablesArguments& read) {
    read.variablesReference = RequiredInteger(arguments, "variablesReference", 1, INT32_MAX);
}

void from_json(const json& arguments, SetVariableArguments& read) {
    read.variablesReference = RequiredInteger(arguments, "variablesReference", 1, INT32_MAX);
    read.name = RequiredString(arguments, "name");
    read.value = RequiredString(arguments, "value");
}

void from_json(const json& arguments, EvaluateArguments& read) {
    read.expression = RequiredString(arguments, "expression");
    read.expression.erase(0, read.expression.find_first_not_of(" \t"));
    read.expression.erase(read.expression.find_last_not_of(" \t") + 1);
    read.typed = arguments.value("context", json("")) == "repl";
    read.frameId = OptionalInteger(arguments, "frameId", 0, INT32_MAX);
}

void from_json(const json& arguments, ReadMemoryArguments& read) {
    read.reference = RequiredReference(arguments, "memoryReference");
    read.offset = OptionalInteger(arguments, "offset", -maxMemoryBytes, maxMemoryBytes);
    read.count = RequiredInteger(arguments, "count", 0, maxMemoryBytes);
}

void from_json(const json& arguments, WriteMemoryArguments& read) {
    read.reference = RequiredReference(arguments, "memoryReference");
    read.offset = OptionalInteger(arguments, "offset", -maxMemoryBytes, maxMemoryBytes);
    std::optional<std::vector<std::uint8_t>> data = FromBase64(RequiredString(arguments, "data"));
    if (!data) Refuse("The data is not base64, padded to whole groups of four characters.");
    read.data = std::move(*data);
}

void from_json(const json& arguments, DisassembleArguments& read) {
    read.reference = RequiredReference(arguments, "memoryReference");
    if (read.reference.space != MemorySpace::Code) Refuse("Only program memory can be disassembled.");
    read.offset = OptionalInteger(arguments, "offset", -0xFFFF, 0xFFFF);
    read.instructionOffset = OptionalInteger(arguments, "instructionOffset", -4096, 4096);
    read.instructionCount =
        RequiredInteger(arguments, "instructionCount", 0, static_cast<std::int64_t>(maxDisassembledInstructions));
}

}  // namespace vardek::dap
