// A record of what the port pins did: every change of P1.0-P1.7 and
// P3.0-P3.7 as the firmware reads them, with the machine clock it fell on,
// for a logic analyzer and a Value Change Dump. Off it costs nothing: the
// changes are noted only where the pins already change off the run's fast
// path (a latch write, a serial line's edge, the comparator, a drive from
// outside). On the designed machine the port writes are plain stores at
// full speed, so only while the record is on are they watched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vardek {

// The levels of both ports just after a change.
struct PinChange {
    std::uint64_t clock;  // steps (designed) or machine cycles (the part), on through resets
    std::uint8_t port1;
    std::uint8_t port3;
};

// The last changes kept: two minutes of a 9,600-baud line toggling every bit
// together with a 4 kHz tone (8,000 edges a second) fit with room to spare.
inline constexpr std::size_t pinChangesKept = std::size_t{1} << 21;

// A point of the record: the number of the change that holds the pins'
// levels then, and the record's clock.
struct PinRecordPoint {
    std::uint64_t sequence = 0;
    std::uint64_t clock = 0;
};

// The record runs while it has users (a VCD file, the logic analyzer's
// view), each of which starts and stops it once. The first user starts it
// afresh, its first change the pins as they stand, its clock the machine
// clock then; a later one joins it running, the clock and the changes
// noted so far untouched. Either way a user takes the returned point (the
// clock now) for its own start. The record stops with its last user; a
// stop with none changes nothing. The clock counts on through resets of
// the machine.
PinRecordPoint StartPinRecord();
void StopPinRecord();
bool PinRecordOn();
// Where the record stands now, while it runs.
PinRecordPoint PinRecordNow();

// The machine record is about to be cleared for a start afresh: the pin
// record's clock counts on from the machine clock as it stands (a reset
// through InitMachine does the same by itself).
void BeforeMachineRestart();

// The changes since a given point of the record, which numbers them from 0
// at its start; the oldest go once more than pinChangesKept wait.
struct PinChanges {
    std::vector<PinChange> changes;
    std::uint64_t dropped = 0;  // asked for but no longer kept
    std::uint64_t next = 0;     // the number to ask from next time
};
PinChanges PinChangesSince(std::uint64_t sequence);

namespace pin_record_detail {

// Internal to the core.
extern bool recording;

void NoteChange(std::uint64_t clock);

// The pins may have changed at `clock` on the machine clock.
inline void NotePins(std::uint64_t clock) {
    if (recording) [[unlikely]]
        NoteChange(clock);
}

// The designed machine: an instruction is about to store to P1 or P3. Its
// new levels are noted at its end the next time the record is looked at.
void BeforeDesignedPortWrite();

// The watches a running record needs, after a reset set the SFR watches.
void WatchPorts();

}  // namespace pin_record_detail

}  // namespace vardek
