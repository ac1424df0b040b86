// Addressing helpers shared by every instruction family: the operand bytes
// of the instruction at pc, the registers of the selected bank, the operand
// forms (A, Rn, @Ri, direct, #data), the stack and relative branches.
// Internal to the core; handlers are entered with pc at their opcode byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bit_address.h"
#include "machine_state.h"
#include "sfr_watch.h"

namespace core_detail {

using std::uint16_t;
using std::uint8_t;

inline uint8_t& Sfr(uint8_t address) { return machine.iram[address]; }
inline uint8_t& Acc() { return machine.iram[sfr::ACC]; }
inline uint8_t& Psw() { return machine.iram[sfr::PSW]; }

inline uint8_t Opcode() { return machine.code[machine.pc]; }

// Operand byte k of the instruction at pc; wraps past 0xFFFF to 0x0000.
// The test keeps the wrap off the common path: the fetch needs no masking,
// and k stays a constant displacement from the opcode byte, not an add
// between loading pc and loading the operand.
inline uint8_t OperandByte(int k) {
    const std::size_t pc = machine.pc;
    if (pc + k < sizeof machine.code) [[likely]]
        return (machine.code + pc)[k];
    return machine.code[static_cast<uint16_t>(pc + k)];
}

inline void Advance(int length) { machine.pc = static_cast<uint16_t>(machine.pc + length); }

// Register n of the bank that RS1:RS0 select right now.
inline uint8_t BankRegisterAddress(unsigned n) {
    return static_cast<uint8_t>((machine.iram[sfr::PSW] & (psw::RS1 | psw::RS0)) + n);
}
inline uint8_t& BankRegister(unsigned n) { return machine.iram[BankRegisterAddress(n)]; }

inline uint16_t Dptr() { return static_cast<uint16_t>(machine.iram[sfr::DPH] << 8 | machine.iram[sfr::DPL]); }

inline bool Carry() { return (machine.iram[sfr::PSW] & psw::CY) != 0; }
inline void SetCarry(bool on) {
    uint8_t& status = Psw();
    status = static_cast<uint8_t>(on ? status | psw::CY : status & ~psw::CY);
}

// Bit addresses 0x00-0x7F are the bits of RAM bytes 0x20-0x2F, 0x80-0xFF
// the bits of the SFR bytes at multiples of 8 (DecodeBitAddress). The bit
// instructions look the pair up in a table built from that rule, which
// keeps JB/JNB polling loops short.
struct BitLocation {
    uint8_t byte;
    uint8_t mask;
};
constexpr BitLocation BitLocationRule(unsigned bitAddress) {
    return {static_cast<uint8_t>(bitAddress < 0x80 ? 0x20 + (bitAddress >> 3) : bitAddress & 0xF8),
            static_cast<uint8_t>(1u << (bitAddress & 7))};
}
struct BitLocationTable {
    BitLocation of[256];
};
inline constexpr BitLocationTable bitLocations = [] {
    BitLocationTable table{};
    for (unsigned address = 0; address < 256; ++address) table.of[address] = BitLocationRule(address);
    return table;
}();
inline BitLocation LocateBit(uint8_t bitAddress) { return bitLocations.of[bitAddress]; }

// The bit addressed by operand byte 1, decoded into bitByte and bitMask.
// No bit-addressable byte holds a lazily counted timer count (the flags in
// TCON are always exact), so a bit read needs no watch; only P, which a
// run at full speed leaves to be brought up to date when it is read.
inline constexpr uint8_t parityBitAddress = 0xD0;
inline bool DecodedBit() {
    const uint8_t bitAddress = OperandByte(1);
    const BitLocation bit = LocateBit(bitAddress);
    machine.bitByte = bit.byte;
    machine.bitMask = bit.mask;
    if (bitAddress == parityBitAddress) [[unlikely]]
        RefreshParityBit();
    return (machine.iram[bit.byte] & bit.mask) != 0;
}

// Read-modify-write of the byte holding the last decoded bit.
inline void WriteDecodedBit(bool on) {
    BeforeWrite(machine.bitByte);
    uint8_t& byte = machine.iram[machine.bitByte];
    byte = static_cast<uint8_t>(on ? byte | machine.bitMask : byte & ~machine.bitMask);
}

// Operand forms. A location names a byte that can be read and written
// (Ref, for a write or a read-modify-write); an immediate can only be read.
// K is the operand byte's position within the instruction, which differs
// between encodings (MOV direct,#data has the address in byte 1, MOV
// direct,direct its destination in byte 2).
template <class Form>
struct Location {
    static uint8_t Read() { return Form::Ref(); }
};

struct Accumulator : Location<Accumulator> {
    static uint8_t& Ref() { return Acc(); }
};

// Rn, n = opcode & 7.
struct Register : Location<Register> {
    static uint8_t& Ref() { return BankRegister(Opcode() & 7u); }
};

// @Ri, i = opcode & 1. On the designed machine any Ri, so 0x80-0xFF
// reaches the SFR bytes; the part has no RAM there (IndirectAbove7F).
struct Indirect {
    static uint8_t& Ref() {
        const uint8_t address = BankRegister(Opcode() & 1u);
        if (address >= 0x80) [[unlikely]]
            return IndirectAbove7F(address, true);
        return machine.iram[address];
    }
    static uint8_t Read() {
        const uint8_t address = BankRegister(Opcode() & 1u);
        if (address >= 0x80) [[unlikely]]
            return IndirectAbove7F(address, false);
        return machine.iram[address];
    }
};

template <int K>
struct Direct {
    static uint8_t& Ref() {
        const uint8_t address = OperandByte(K);
        BeforeWrite(address);
        return machine.iram[address];
    }
    static uint8_t Read() {
        const uint8_t address = OperandByte(K);
        BeforeRead(address);
        return machine.iram[address];
    }
};

template <int K>
struct Immediate {
    static uint8_t Read() { return OperandByte(K); }
};

// The stack byte at `sp`, reached as @Ri reaches it: on the designed
// machine the stack grows upward through all of iram, wrapping at 0xFF.
inline uint8_t& StackByte(uint8_t sp, bool write) {
    if (sp >= 0x80) [[unlikely]]
        return IndirectAbove7F(sp, write);
    return machine.iram[sp];
}

inline void PushByte(uint8_t value) {
    uint8_t& sp = Sfr(sfr::SP);
    ++sp;
    StackByte(sp, true) = value;
}

inline void PushAddress(uint16_t address) {
    PushByte(static_cast<uint8_t>(address));
    PushByte(static_cast<uint8_t>(address >> 8));
}

inline uint16_t PopAddress() {
    uint8_t& sp = Sfr(sfr::SP);
    const uint8_t high = StackByte(sp, false);
    const uint8_t low = StackByte(static_cast<uint8_t>(sp - 1), false);
    sp = static_cast<uint8_t>(sp - 2);
    return static_cast<uint16_t>(high << 8 | low);
}

// A conditional branch whose offset is its last byte: pc moves to the
// following instruction, plus the signed offset when taken. Written as a
// branch, not a select, so that the host predicts it and the next pc does
// not wait on the tested byte. The sum is kept in full-width unsigned
// arithmetic and masked: a 16-bit sum would have the offset loaded into a
// 16-bit register, which merges with (and waits on) what it held before.
inline void BranchIf(bool taken, int length) {
    const unsigned next = machine.pc + static_cast<unsigned>(length);
    if (taken) {
        const auto offset = static_cast<unsigned>(static_cast<std::int8_t>(OperandByte(length - 1)));
        machine.pc = static_cast<uint16_t>((next + offset) & 0xFFFFu);
    } else {
        machine.pc = static_cast<uint16_t>(next);
    }
}

// Slot layout helpers for the families that span an opcode row.
inline void InstallRegisterForms(OpcodeHandler* table, unsigned first, OpcodeHandler handler) {
    for (unsigned n = 0; n < 8; ++n) table[first + n] = handler;
}
inline void InstallIndirectForms(OpcodeHandler* table, unsigned first, OpcodeHandler handler) {
    table[first] = table[first + 1] = handler;
}
// AJMP and ACALL: one opcode in every 0x20, the top three bits being
// address bits 10-8.
inline void InstallAbsoluteForms(OpcodeHandler* table, unsigned first, OpcodeHandler handler) {
    for (unsigned page = 0; page < 8; ++page) table[first + page * 0x20] = handler;
}

}  // namespace core_detail

// Each family fills its own slots of the opcode table (InitMachine).
void InstallArithmetic(OpcodeHandler* table);
void InstallDataTransfer(OpcodeHandler* table);
void InstallLogic(OpcodeHandler* table);
void InstallProgramFlow(OpcodeHandler* table);
