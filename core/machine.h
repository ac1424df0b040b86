// Reset, program memory loading and the single-instruction step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "machine_state.h"

// Builds the parity and opcode tables and sets the reset values
// (pc 0, P1 = P2 = P3 = 0xFF, IE 0x60, IP 0xE0, everything else untouched).
void InitMachine();

// Executes exactly one instruction, then refreshes PSW.P from ACC: one
// table look-up on the opcode byte. Inline, as it runs for every step.
// PSW is written only when P changes: most instructions leave A's parity
// as it was, and an untouched PSW byte lets the next instruction read its
// register bank without waiting for this one's A to reach the parity table.
inline void ExecuteInstruction() {
    machine.opcodes[machine.code[machine.pc]]();
    std::uint8_t& status = machine.iram[sfr::PSW];
    const std::uint8_t parity = machine.parity[machine.iram[sfr::ACC]];
    if ((status & psw::P) != parity) status ^= psw::P;
}

// What copying an image into program memory did.
struct ImageLoadResult {
    enum class Status {
        Loaded,   // every byte is in program memory
        TooLong,  // longer than 65,536 bytes: the first 65,536 were loaded
    };
    Status status = Status::Loaded;
    std::size_t bytesLoaded = 0;
};

// Copies an image already in memory (a firmware file the host has read and
// decoded, or the built-in doorbell) into program memory from address 0, at
// most 65,536 bytes; memory above the image keeps what it held.
ImageLoadResult LoadCodeBytes(std::span<const std::uint8_t> bytes);
