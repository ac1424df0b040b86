// C variables from the debug file as a Watch shows them: name, address
// space, address, size and the value read from the machine now.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "debug_info.h"

struct VariableView {
    std::string name;
    std::string space;  // "data", "xdata", "code", "bit" ...
    std::optional<std::uint16_t> address;
    unsigned size = 0;
    // Integers in decimal ("-3"), pointers and bit variables as numbers,
    // anything else as its bytes in hex; "?" where there is no address.
    std::string value;
};

VariableView ViewOf(const debug_info::Symbol& symbol);

// Every global and file-scope variable, in the order of the debug file.
std::vector<VariableView> GlobalVariables(const debug_info::DebugInfo& info);
