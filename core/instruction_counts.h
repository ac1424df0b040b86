// Per code address, how many times an instruction began there and the time
// spent in the instructions begun there: machine cycles on the part (an
// interrupt's vectoring counts to its handler's first instruction), steps
// on the designed machine, one per instruction. Coverage and the profile
// read them. Off until started: while off, the run at full speed takes its
// loop without counting and single steps test one pointer.
#pragma once

#include <array>
#include <cstdint>

namespace vardek {

struct InstructionCounts {
    std::array<std::uint64_t, 65536> starts;
    std::array<std::uint64_t, 65536> cycles;  // the part only: the designed machine's time is `starts`
};

namespace count_detail {
// The counts being kept, or null while counting is off.
inline InstructionCounts* active = nullptr;

inline void CountStart(unsigned pc) { ++active->starts[pc]; }
inline void CountPartInstruction(unsigned pc, unsigned cycles) {
    ++active->starts[pc];
    active->cycles[pc] += cycles;
}
}  // namespace count_detail

// Every count from zero, and counting on from the next instruction.
void StartCounting();
// Counting off; the counts stay as they are to be read.
void StopCounting();
bool Counting();

// For users that share the counts (the window's docks, a debug adapter
// serving the window): the first to join starts counting from zero, a
// later one keeps the counts as they stand, and counting stops when the
// last has left. A program with a single user may start and stop instead.
void JoinCounting();
void LeaveCounting();

// The counts so far (all zero before the first StartCounting).
const InstructionCounts& Counts();
// The time spent at `address` on the machine clock of the model that ran.
std::uint64_t CountedTimeAt(std::uint16_t address);

}  // namespace vardek
