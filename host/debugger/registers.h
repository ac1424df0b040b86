// The registers a debugger shows, one entry a line: PC, A, B, PSW with its
// flags by letter, SP, DPTR, R0-R7 of the current bank, the timer and port
// SFRs, then the steps since reset (and the machine cycles, for a model
// that counts them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardek {

class Debugger;

struct RegisterEntry {
    std::string name;  // "PC", "PSW", "R3", "steps"
    std::string text;  // "0x0068", "0x81 CY=1 AC=0 F0=0 RS1=0 RS0=0 OV=0 P=1", "1234"
    // The byte in `machine.iram` that holds it, for those that are one byte.
    std::optional<std::uint8_t> iramAddress;
};

std::vector<RegisterEntry> RegisterEntries(const Debugger& debugger);

// The entry of the register named `name` in any case; none for a name
// that is no register's.
std::optional<RegisterEntry> RegisterNamed(const Debugger& debugger, std::string_view name);

}  // namespace vardek
