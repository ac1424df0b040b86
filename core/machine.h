// Reset, program memory loading and the single-instruction step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/machine_state.h"

namespace vardek {

// Builds the parity and opcode tables and sets the reset values
// (pc 0, P1 = P2 = P3 = 0xFF, IE 0x60, IP 0xE0, everything else untouched).
void InitMachine();

// The same for `model`. The part's reset values are its data sheet's: SP
// 0x07, P1 = P3 = 0xFF, every other SFR byte 0 (IE and IP included).
void InitMachine(MachineModel model);

// The part's SFR bytes at their reset values, the rest of the machine as it
// is: part of InitMachine, and of a reset on the RST pin.
void SetPartResetSfrs();

// PSW.P <- the parity of ACC. PSW is written only when P changes: most
// instructions leave A's parity as it was, and an untouched PSW byte lets
// the next instruction read its register bank without waiting for this
// one's A to reach the parity table.
inline void RefreshParity() {
    std::uint8_t& status = machine.iram[sfr::PSW];
    const std::uint8_t parity = machine.parity[machine.iram[sfr::ACC]];
    if ((status & psw::P) != parity) status ^= psw::P;
}

// Executes the instruction at pc, whose opcode byte is `opcode`, then
// refreshes PSW.P from ACC.
inline void ExecuteOpcode(std::uint8_t opcode) {
    machine.opcodes[opcode]();
    RefreshParity();
}

// Executes exactly one instruction, then refreshes PSW.P from ACC: one
// table look-up on the opcode byte. Inline, as it runs for every step.
// Counts nothing and ticks no timer: StepMachine (run_machine.h) is the
// whole step of either model.
inline void ExecuteInstruction() { ExecuteOpcode(machine.code[machine.pc]); }

// What copying an image into program memory did.
struct ImageLoadResult {
    enum class Status {
        Loaded,          // every byte is in program memory
        TooLong,         // longer than 65,536 bytes: the first 65,536 were loaded
        TooLongForPart,  // the part holds 2,048 bytes: nothing was loaded
    };
    Status status = Status::Loaded;
    std::size_t bytesLoaded = 0;
};

// Program memory of the AT89C2051.
inline constexpr std::size_t partCodeBytes = 2048;

// Copies an image already in memory (a firmware file the host has read and
// decoded, or the built-in doorbell) into program memory from address 0, at
// most 65,536 bytes; memory above the image keeps what it held. On the part
// an image longer than its 2,048 bytes is refused whole.
ImageLoadResult LoadCodeBytes(std::span<const std::uint8_t> bytes);

// Whether `model` takes an image of `imageBytes`, and the sentence that
// says why not (empty when it does).
bool ImageFits(std::size_t imageBytes, MachineModel model);
std::string ImageRefusal(std::size_t imageBytes, MachineModel model);

}  // namespace vardek
