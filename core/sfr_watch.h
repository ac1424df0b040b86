// What an instruction's access to a watched SFR byte does first: a read of
// a timer count brings the lazily counted timers up to date, and one of PSW
// its P bit, which a run at full speed leaves stale; a write to a byte that
// steers the timers or (on the part) the interrupts also has the run loop
// plan anew after the instruction. Internal to the core.
#pragma once

#include <cstdint>

#include "core/machine_state.h"

namespace vardek {

namespace core_detail {

void OnWatchedRead(std::uint8_t address);
void OnWatchedWrite(std::uint8_t address);
// RETI on the part: the in-service level fell and the next vector waits.
void OnReturnFromInterrupt();

// PSW.P <- the parity of ACC, before P is read as a bit.
inline void RefreshParityBit() {
    std::uint8_t& status = machine.iram[sfr::PSW];
    status = static_cast<std::uint8_t>((status & ~psw::P) | machine.parity[machine.iram[sfr::ACC]]);
}

inline void BeforeRead(std::uint8_t address) {
    if ((machine.sfrWatch[address] & sfrWatchRead) != 0) [[unlikely]]
        OnWatchedRead(address);
}

inline void BeforeWrite(std::uint8_t address) {
    if ((machine.sfrWatch[address] & sfrWatchWrite) != 0) [[unlikely]]
        OnWatchedWrite(address);
}

// The byte that @Ri or the stack reaches at an address of 0x80 or more: the
// SFR byte on the designed machine, nothing on the part, where a read gives
// 0xFF and a write is lost.
std::uint8_t& IndirectAbove7F(std::uint8_t address, bool write);

}  // namespace core_detail

}  // namespace vardek
