// disassemble: program memory as instructions, with the function labels
// and the C lines of the debug file.
#include <algorithm>

#include "core/machine_state.h"
#include "host/dap/dap_session.h"
#include "host/text/hex_text.h"

namespace vardek::dap {

namespace {

constexpr std::int64_t codeEnd = 0x10000;

// A row where no instruction is: before address 0, past the top of program
// memory, or where no reading of the bytes before an instruction meets it.
// Editors pass over the address -1.
json NoCode() { return {{"address", "-1"}, {"instruction", "(no code)"}, {"presentationHint", "invalid"}}; }

// The instructions read forward from `from` up to `end`, if one of them
// ends exactly where `end` starts.
std::optional<std::vector<DisassembledInstruction>> ReadUpTo(ProgramMemory code, std::int64_t from, std::int64_t end) {
    std::vector<DisassembledInstruction> read;
    for (std::int64_t address = from; address < end; address += read.back().length)
        read.push_back(vardek::Disassemble(code, static_cast<std::uint16_t>(address)));
    if (read.empty() || read.back().address + read.back().length != end) return std::nullopt;
    return read;
}

}  // namespace

void Session::Disassemble(const json& request) {
    NeedLaunched();
    const auto arguments = ArgumentsOf<DisassembleArguments>(request);
    const auto at =
        static_cast<std::uint16_t>(std::clamp<std::int64_t>(arguments.reference.address + arguments.offset, 0, 0xFFFF));
    const std::vector<std::optional<DisassembledInstruction>> listing =
        Around(at, arguments.instructionOffset, static_cast<std::size_t>(arguments.instructionCount));
    json shown = json::array();
    std::optional<debug_info::SourceLocation> lastLine;
    for (const std::optional<DisassembledInstruction>& instruction : listing) {
        if (!instruction) {
            shown.push_back(NoCode());
            lastLine.reset();
            continue;
        }
        std::string bytes;
        for (std::size_t i = 0; i < instruction->length; ++i)
            bytes.append(i ? " " : "").append(HexDigitsOnly(instruction->bytes[i], 2));
        json one = {{"address", HexText(instruction->address, 4)},
                    {"instructionBytes", bytes},
                    {"instruction", instruction->text}};
        if (debugger_.DebugInfo() != nullptr) {
            if (auto label = debugger_.DebugInfo()->LabelAt(instruction->address)) one["symbol"] = *label;
            const auto line = debugger_.LineAt(instruction->address);
            if (line && (!lastLine || line->line != lastLine->line || line->file != lastLine->file)) {
                one["location"] = SourceOf(line->file);
                one["line"] = line->line;
            }
            lastLine = line;
        }
        shown.push_back(one);
    }
    Respond(request, {{"instructions", shown}});
}

// Exactly `count` rows from the instruction `skip` instructions away from
// `at`, so that for a negative `skip` the instruction at `at` is row
// -skip; a row with no instruction is empty.
std::vector<std::optional<DisassembledInstruction>> Session::Around(std::uint16_t at, std::int64_t skip,
                                                                    std::size_t count) const {
    const ProgramMemory code(machine.code);
    std::vector<std::optional<DisassembledInstruction>> rows;
    rows.reserve(count);
    std::int64_t next = at;
    if (skip < 0) {
        const std::size_t back = static_cast<std::size_t>(-skip);
        const std::vector<DisassembledInstruction> before = Before(at, back);
        rows.resize(back - before.size());
        rows.insert(rows.end(), before.begin(), before.end());
    } else {
        for (std::int64_t i = 0; i < skip && next < codeEnd; ++i)
            next += vardek::Disassemble(code, static_cast<std::uint16_t>(next)).length;
    }
    while (rows.size() < count) {
        if (next >= codeEnd) {
            rows.emplace_back();
            continue;
        }
        rows.push_back(vardek::Disassemble(code, static_cast<std::uint16_t>(next), debugger_.Labels()));
        next += rows.back()->length;
    }
    rows.resize(count);
    return rows;
}

// Up to `count` instructions that end where `end` starts. 8051 code cannot
// be read backward, so each stretch is read forward from a place where
// instructions start: the start of the function before `end` where the
// debug file names one, else the first byte some way back from which the
// instructions meet `end`. Fewer come back only at address 0 or where no
// reading meets `end`.
std::vector<DisassembledInstruction> Session::Before(std::uint16_t end, std::size_t count) const {
    const ProgramMemory code(machine.code);
    std::vector<DisassembledInstruction> found;
    std::int64_t target = end;
    while (found.size() < count && target > 0) {
        const std::int64_t lowest =
            std::max<std::int64_t>(0, target - 3 * static_cast<std::int64_t>(count - found.size()) - 2);
        std::optional<std::vector<DisassembledInstruction>> stretch;
        if (debugger_.DebugInfo() != nullptr) {
            if (const auto* function = debugger_.DebugInfo()->FunctionAt(static_cast<std::uint16_t>(target - 1));
                function && *function->start >= lowest && *function->start < target)
                stretch = ReadUpTo(code, *function->start, target);
        }
        for (std::int64_t from = lowest; !stretch && from < target; ++from) stretch = ReadUpTo(code, from, target);
        if (!stretch) break;
        target = stretch->front().address;
        found.insert(found.begin(), stretch->begin(), stretch->end());
    }
    if (found.size() > count) found.erase(found.begin(), found.end() - static_cast<std::ptrdiff_t>(count));
    // Read once more with the labels, which only change the text.
    for (DisassembledInstruction& instruction : found)
        instruction = vardek::Disassemble(code, instruction.address, debugger_.Labels());
    return found;
}

}  // namespace vardek::dap
