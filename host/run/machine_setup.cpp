#include "host/run/machine_setup.h"

#include <cstdio>

namespace vardek {

namespace {

// Megahertz with as many decimals as the frequency needs: 12, 11.0592, 24.
std::string Megahertz(std::uint32_t hz) {
    char text[24];
    std::snprintf(text, sizeof text, "%u.%06u", hz / 1'000'000, hz % 1'000'000);
    std::string digits(text);
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
    return digits;
}

}  // namespace

std::string MachineDescription(const MachineSetup& setup) {
    if (setup.model == MachineModel::Designed) return "Designed machine";
    return "AT89C2051, " + Megahertz(setup.crystalHz) + " MHz";
}

}  // namespace vardek
