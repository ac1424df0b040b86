#include "core/instruction_counts.h"

#include <memory>

#include "core/machine_state.h"

namespace vardek {

namespace {
// 1 MiB, made only once something counts.
std::unique_ptr<InstructionCounts> counts;
unsigned joinedUsers = 0;

InstructionCounts& Storage() {
    if (!counts) counts = std::make_unique<InstructionCounts>();
    return *counts;
}
}  // namespace

void StartCounting() {
    InstructionCounts& storage = Storage();
    storage.starts.fill(0);
    storage.cycles.fill(0);
    count_detail::active = &storage;
}

void StopCounting() { count_detail::active = nullptr; }

bool Counting() { return count_detail::active != nullptr; }

void JoinCounting() {
    if (!Counting()) StartCounting();
    ++joinedUsers;
}

void LeaveCounting() {
    if (joinedUsers == 0) return;
    if (--joinedUsers == 0) StopCounting();
}

const InstructionCounts& Counts() { return Storage(); }

std::uint64_t CountedTimeAt(std::uint16_t address) {
    const InstructionCounts& storage = Storage();
    return machine.model == MachineModel::Designed ? storage.starts[address] : storage.cycles[address];
}

}  // namespace vardek
