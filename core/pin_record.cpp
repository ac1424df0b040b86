// The pin record is a ring of the last pinChangesKept changes, allocated
// when a record starts. Times are the machine clock plus the clock that
// went by before the last reset since the record started, so that they
// never run backwards.
#include "core/pin_record.h"

#include <algorithm>

#include "core/lazy_timers.h"
#include "core/machine_state.h"

namespace vardek {

namespace pin_record_detail {
bool recording = false;
}  // namespace pin_record_detail

namespace {

using pin_record_detail::recording;

struct Record {
    std::vector<PinChange> ring;  // pinChangesKept slots once started
    std::uint64_t total = 0;      // changes noted since the start
    std::uint64_t clockBase = 0;  // the clock before the last reset
    bool writePending = false;    // designed: a port store whose levels are not noted yet
    std::uint64_t writeEnd = 0;   // ... and the clock at its instruction's end
    unsigned users = 0;           // started and not stopped yet
};
Record record;

const PinChange& Last() { return record.ring[(record.total - 1) % pinChangesKept]; }

void Append(std::uint64_t clock) {
    const std::uint8_t port1 = machine.iram[sfr::P1];
    const std::uint8_t port3 = machine.iram[sfr::P3];
    if (record.total != 0) {
        const PinChange& last = Last();
        if (last.port1 == port1 && last.port3 == port3) return;
        // A serial edge caught up after a latch write that ends later in the
        // same few cycles: kept in order, at the later time.
        clock = std::max(clock, last.clock);
    }
    record.ring[record.total % pinChangesKept] = {clock, port1, port3};
    ++record.total;
}

// The levels a designed machine's port store left, at its end.
void NotePendingWrite() {
    if (!record.writePending) return;
    record.writePending = false;
    Append(record.writeEnd);
}

void WatchDesignedPorts(bool on) {
    if (machine.model != MachineModel::Designed) return;
    for (std::uint8_t address : {sfr::P1, sfr::P3}) {
        std::uint8_t& watch = machine.sfrWatch[address];
        watch = static_cast<std::uint8_t>(on ? watch | sfrWatchWrite | sfrWatchRecord
                                             : watch & ~(sfrWatchWrite | sfrWatchRecord));
    }
}

}  // namespace

PinRecordPoint StartPinRecord() {
    if (record.users++ != 0) return PinRecordNow();
    record.ring.assign(pinChangesKept, PinChange{});
    record.total = 0;
    record.clockBase = 0;  // the record's clock is the machine's until a reset
    record.writePending = false;
    recording = true;
    WatchDesignedPorts(true);
    Append(timer_detail::TimerClock());
    return {0, timer_detail::TimerClock()};
}

void StopPinRecord() {
    if (record.users == 0 || --record.users != 0) return;
    NotePendingWrite();
    recording = false;
    WatchDesignedPorts(false);
}

bool PinRecordOn() { return recording; }

PinRecordPoint PinRecordNow() {
    if (recording) NotePendingWrite();
    if (record.total == 0) return {};
    return {record.total - 1, std::max(record.clockBase + timer_detail::TimerClock(), Last().clock)};
}

void BeforeMachineRestart() {
    if (!recording) return;
    NotePendingWrite();
    record.clockBase += timer_detail::TimerClock();
}

PinChanges PinChangesSince(std::uint64_t sequence) {
    if (recording) NotePendingWrite();
    PinChanges found;
    const std::uint64_t oldest = record.total > pinChangesKept ? record.total - pinChangesKept : 0;
    const std::uint64_t from = std::clamp(sequence, oldest, record.total);
    found.dropped = from - std::min(sequence, from);
    found.changes.reserve(record.total - from);
    for (std::uint64_t k = from; k < record.total; ++k) found.changes.push_back(record.ring[k % pinChangesKept]);
    found.next = record.total;
    return found;
}

namespace pin_record_detail {

void NoteChange(std::uint64_t clock) {
    NotePendingWrite();
    Append(record.clockBase + clock);
}

void BeforeDesignedPortWrite() {
    NotePendingWrite();
    record.writePending = true;
    record.writeEnd = record.clockBase + machine.steps + 1;
}

void WatchPorts() {
    if (recording) WatchDesignedPorts(true);
}

}  // namespace pin_record_detail

}  // namespace vardek
