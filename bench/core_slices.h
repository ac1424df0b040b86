// One 20 ms slice of the run loop on the instruction core alone: the
// machine run to each of the slice's 882 sample moments with P1 read at
// each. On the designed machine a slice is 19,404 steps; on the AT89C2051
// at 12 MHz it is 20,000 machine cycles.
#pragma once

#include <array>
#include <cstdint>

#include "core/machine_state.h"
#include "core/run_machine.h"

namespace vardek::core_slices {

inline constexpr int stepsPerSlice = 19404;
inline constexpr int samplesPerSlice = 882;
inline constexpr std::uint64_t partCyclesPerSlice = 12'000'000 / 12 / 50;

using Samples = std::array<std::uint8_t, samplesPerSlice>;

// Sample k of a slice is taken at the end of its share of the slice.
inline std::array<std::uint64_t, samplesPerSlice> SampleMoments(std::uint64_t sliceStart, std::uint64_t sliceLength) {
    std::array<std::uint64_t, samplesPerSlice> moments{};
    for (std::uint64_t k = 0; k < samplesPerSlice; ++k) {
        moments[k] = sliceStart + (k + 1) * sliceLength / samplesPerSlice;
    }
    return moments;
}

// The next slice from the machine clock as it stands.
inline void RunSlice(Samples& port1) {
    const std::uint64_t length = machine.model == MachineModel::Designed ? stepsPerSlice : partCyclesPerSlice;
    RunMachineSampling(SampleMoments(MachineClock(), length), port1);
}

}  // namespace vardek::core_slices
