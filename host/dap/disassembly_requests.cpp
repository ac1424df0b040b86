// disassemble: program memory as instructions, with the function labels
// and the C lines of the debug file.
#include <algorithm>

#include "core/machine_state.h"
#include "host/dap/dap_session.h"
#include "host/text/hex_text.h"

namespace vardek::dap {

void Session::Disassemble(const json& request) {
    NeedLaunched();
    const auto arguments = ArgumentsOf<DisassembleArguments>(request);
    const auto at =
        static_cast<std::uint16_t>(std::clamp<std::int64_t>(arguments.reference.address + arguments.offset, 0, 0xFFFF));
    const std::vector<DisassembledInstruction> listing =
        Around(at, arguments.instructionOffset, static_cast<std::size_t>(arguments.instructionCount));
    json shown = json::array();
    std::optional<debug_info::SourceLocation> lastLine;
    for (const DisassembledInstruction& instruction : listing) {
        std::string bytes;
        for (std::size_t i = 0; i < instruction.length; ++i)
            bytes.append(i ? " " : "").append(HexDigitsOnly(instruction.bytes[i], 2));
        json one = {{"address", HexText(instruction.address, 4)},
                    {"instructionBytes", bytes},
                    {"instruction", instruction.text}};
        if (debugger_.DebugInfo() != nullptr) {
            if (auto label = debugger_.DebugInfo()->LabelAt(instruction.address)) one["symbol"] = *label;
            const auto line = debugger_.LineAt(instruction.address);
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

// Instructions from `at`, or before it for a negative `skip`: the code is
// read forward from the start of the function (or 3 bytes an instruction
// back), since 8051 code cannot be read backward.
std::vector<DisassembledInstruction> Session::Around(std::uint16_t at, std::int64_t skip, std::size_t count) const {
    const ProgramMemory code(machine.code);
    std::uint16_t start = at;
    if (skip < 0) {
        std::uint32_t from = static_cast<std::uint32_t>(std::max<std::int64_t>(0, at + 3 * skip));
        if (debugger_.DebugInfo() != nullptr) {
            if (const auto* function = debugger_.DebugInfo()->FunctionAt(at);
                function && *function->start >= from && *function->start < at)
                from = std::min<std::uint32_t>(from, *function->start);
        }
        std::vector<DisassembledInstruction> before;
        for (std::uint32_t address = from; address < at;) {
            before.push_back(vardek::Disassemble(code, static_cast<std::uint16_t>(address), debugger_.Labels()));
            address += before.back().length;
        }
        const std::size_t keep = std::min<std::size_t>(before.size(), static_cast<std::size_t>(-skip));
        before.erase(before.begin(), before.end() - static_cast<std::ptrdiff_t>(keep));
        if (before.size() >= count) return {before.begin(), before.begin() + static_cast<std::ptrdiff_t>(count)};
        std::vector<DisassembledInstruction> after = DisassembleRange(code, at, count - before.size(), debugger_.Labels());
        before.insert(before.end(), after.begin(), after.end());
        return before;
    }
    for (std::int64_t i = 0; i < skip; ++i) start += vardek::Disassemble(code, start).length;
    return DisassembleRange(code, start, count, debugger_.Labels());
}

}  // namespace vardek::dap
