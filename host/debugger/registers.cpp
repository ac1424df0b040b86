#include "host/debugger/registers.h"

#include <algorithm>
#include <array>
#include <utility>

#include "host/debugger/debugger.h"
#include "host/text/c_literal.h"
#include "host/text/hex_text.h"
#include "host/text/no_case.h"
#include "core/pins.h"
#include "core/machine_state.h"
#include "core/power.h"

namespace vardek {

namespace {

RegisterEntry ByteRegister(std::string name, std::uint8_t address) {
    return {std::move(name), HexText(machine.iram[address], 2), address};
}

std::string PswText() {
    static constexpr std::pair<const char*, std::uint8_t> flags[] = {
        {"CY", psw::CY},   {"AC", psw::AC}, {"F0", psw::F0}, {"RS1", psw::RS1},
        {"RS0", psw::RS0}, {"OV", psw::OV}, {"P", psw::P},
    };
    const std::uint8_t value = machine.iram[sfr::PSW];
    std::string text = HexText(value, 2);
    for (const auto& [name, mask] : flags) text += std::string(" ") + name + ((value & mask) ? "=1" : "=0");
    return text;
}

}  // namespace

std::vector<RegisterEntry> RegisterEntries(const Debugger& debugger) {
    std::vector<RegisterEntry> entries;
    entries.push_back({"PC", HexText(machine.pc, 4), std::nullopt});
    entries.push_back(ByteRegister("A", sfr::ACC));
    entries.push_back(ByteRegister("B", sfr::B));
    entries.push_back({"PSW", PswText(), sfr::PSW});
    entries.push_back(ByteRegister("SP", sfr::SP));
    entries.push_back({"DPTR", HexText(machine.iram[sfr::DPH] << 8 | machine.iram[sfr::DPL], 4), std::nullopt});
    const std::uint8_t bank = machine.iram[sfr::PSW] & (psw::RS1 | psw::RS0);
    static constexpr const char* registerNames[] = {"R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7"};
    for (std::uint8_t n = 0; n < 8; ++n) entries.push_back(ByteRegister(registerNames[n], bank + n));
    // The part's power state, from PCON: running, idle or power-down.
    if (machine.model != MachineModel::Designed)
        entries.push_back({"state", PowerStateName(MachinePowerState()), std::nullopt});
    static constexpr std::pair<const char*, std::uint8_t> sfrs[] = {
        {"TMOD", sfr::TMOD}, {"TCON", sfr::TCON}, {"TL0", sfr::TL0}, {"TH0", sfr::TH0}, {"TL1", sfr::TL1},
        {"TH1", sfr::TH1},   {"P1", sfr::P1},     {"P3", sfr::P3},   {"IE", sfr::IE},   {"IP", sfr::IP},
    };
    for (const auto& [name, address] : sfrs) entries.push_back(ByteRegister(name, address));
    entries.push_back({"steps", std::to_string(debugger.StepsSinceReset()), std::nullopt});
    if (auto cycles = debugger.CyclesSinceReset()) entries.push_back({"cycles", std::to_string(*cycles), std::nullopt});
    return entries;
}

std::optional<RegisterEntry> RegisterNamed(const Debugger& debugger, std::string_view name) {
    for (RegisterEntry& entry : RegisterEntries(debugger))
        if (EqualNoCase(entry.name, name)) return std::move(entry);
    return std::nullopt;
}

// The steps and cycles are counted, not set; every other register is PC,
// DPTR or a byte of `iram`.
void Debugger::WriteRegister(std::string_view name, std::string_view text) {
    const std::optional<RegisterEntry> entry = RegisterNamed(*this, name);
    if (!entry) throw DebuggerError("There is no register " + std::string(name) + ".");
    const bool pc = entry->name == "PC";
    const bool dptr = entry->name == "DPTR";
    if (entry->name == "state") throw DebuggerError("The state follows PCON's IDL and PD bits; set PCON to change it.");
    if (!pc && !dptr && !entry->iramAddress) throw DebuggerError(entry->name + " counts what ran; it cannot be set.");
    std::string_view first = text.substr(std::min(text.find_first_not_of(" \t"), text.size()));
    first = first.substr(0, first.find_first_of(" \t"));
    const std::optional<std::uint64_t> value = ParseCLiteral(first);
    const std::uint64_t largest = pc || dptr ? 0xFFFF : 0xFF;
    if (!value || *value > largest) {
        const std::string range = pc     ? "an address from 0x0000 to 0xffff"
                                  : dptr ? "a number from 0x0000 to 0xffff"
                                         : "a byte from 0x00 to 0xff";
        throw DebuggerError(entry->name + " takes " + range + ", not '" + std::string(text) + "'.");
    }
    if (pc) return SetPc(static_cast<std::uint16_t>(*value));
    if (dptr) {
        machine.iram[sfr::DPH] = static_cast<std::uint8_t>(*value >> 8);
        machine.iram[sfr::DPL] = static_cast<std::uint8_t>(*value);
    } else {
        machine.iram[*entry->iramAddress] = static_cast<std::uint8_t>(*value);
        LatchWrittenByte(*entry->iramAddress);
    }
    NoteMachineEdit();
}

}  // namespace vardek
