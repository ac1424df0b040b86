// Reset, image loading and the single-instruction step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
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

// What loading a firmware image did.
struct ImageLoadResult {
    enum class Status {
        Loaded,      // the whole file is in program memory
        Missing,     // no such file: program memory untouched
        Unreadable,  // exists but could not be read: program memory untouched
        TooLong,     // longer than 65,536 bytes: the first 65,536 were loaded
    };
    Status status = Status::Loaded;
    std::size_t bytesLoaded = 0;
    std::filesystem::path path;
};

// Where the fixed image lives: ~/i8051/C51/HEX/I892051.TSK ($HOME).
std::filesystem::path FixedImagePath();

// Copies the raw image file into program memory from address 0; memory
// above the image keeps what it held.
ImageLoadResult LoadCodeImage();                                   // the fixed path
ImageLoadResult LoadCodeImage(const std::filesystem::path& path);  // an explicit file

// Copies bytes already in memory (a decoded Intel HEX file, the built-in
// firmware) into program memory from address 0, at most 65,536 of them.
ImageLoadResult LoadCodeBytes(std::span<const std::uint8_t> bytes);
