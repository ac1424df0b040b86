// Addressing helpers shared by every instruction family: the operand bytes
// of the instruction at pc, the registers of the selected bank, the operand
// forms (A, Rn, @Ri, direct, #data), the stack and relative branches.
// Internal to the core; handlers are entered with pc at their opcode byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bit_address.h"
#include "core/machine_state.h"
#include "core/sfr_watch.h"

namespace vardek {

namespace core_detail {

using std::uint16_t;
using std::uint8_t;

inline uint8_t& Sfr(uint8_t address) { return machine.iram[address]; }
inline uint8_t& Acc() { return machine.iram[sfr::ACC]; }
inline uint8_t& Psw() { return machine.iram[sfr::PSW]; }

// Every handler is written in the form the run loop calls (PcHandler):
// given pc, the address of its opcode byte, it returns the address of the
// next instruction, so that pc stays in a register from one instruction to
// the next. Addresses are full-width unsigned values from 0 to 0xFFFF.
inline uint8_t Opcode(unsigned pc) { return machine.code[pc]; }

// Operand byte k of the instruction at pc; wraps past 0xFFFF to 0x0000.
// The test keeps the wrap off the common path: the fetch needs no masking,
// and k stays a constant displacement from the opcode byte, not an add
// between pc and loading the operand.
inline uint8_t OperandByte(unsigned pc, int k) {
    const std::size_t at = pc;
    if (at + k < sizeof machine.code) [[likely]]
        return (machine.code + at)[k];
    return machine.code[static_cast<uint16_t>(at + k)];
}

// The address of a location `distance` bytes on from `pc`, modulo 65536.
// A cast rather than a mask: where the result goes straight into
// machine.pc, the compiler then stores the low 16 bits and masks nothing.
inline unsigned CodeAddress(unsigned pc, unsigned distance) { return static_cast<uint16_t>(pc + distance); }
inline unsigned Advance(unsigned pc, int length) { return CodeAddress(pc, static_cast<unsigned>(length)); }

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
inline bool DecodedBit(unsigned pc) {
    const uint8_t bitAddress = OperandByte(pc, 1);
    const BitLocation bit = LocateBit(bitAddress);
    machine.bitByte = bit.byte;
    machine.bitMask = bit.mask;
    if (bitAddress == parityBitAddress) [[unlikely]]
        RefreshParityBit();
    return (machine.iram[bit.byte] & bit.mask) != 0;
}

// A byte as a read-modify-write instruction reads it: a port's latch, not
// its pins, on the part.
inline uint8_t LatchOrByte(uint8_t address) {
    if ((machine.sfrWatch[address] & sfrWatchLatch) != 0) [[unlikely]]
        return machine.pins.latch[address == sfr::P1 ? 0 : 1];
    return machine.iram[address];
}

// The bit addressed by operand byte 1 as a read-modify-write instruction
// reads it (CPL, JBC).
inline bool DecodedLatchBit(unsigned pc) {
    const bool bit = DecodedBit(pc);
    if ((machine.sfrWatch[machine.bitByte] & sfrWatchLatch) == 0) [[likely]]
        return bit;
    return (LatchOrByte(machine.bitByte) & machine.bitMask) != 0;
}

// Read-modify-write of the byte holding the last decoded bit: a port's
// latch, which the watched write puts in the byte, on the part.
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
    static uint8_t Read(unsigned pc) { return Form::Ref(pc); }
};

struct Accumulator : Location<Accumulator> {
    static uint8_t& Ref(unsigned) { return Acc(); }
};

// Rn, n = opcode & 7.
struct Register : Location<Register> {
    static uint8_t& Ref(unsigned pc) { return BankRegister(Opcode(pc) & 7u); }
};

// @Ri, i = opcode & 1. On the designed machine any Ri, so 0x80-0xFF
// reaches the SFR bytes; the part has no RAM there (IndirectAbove7F).
struct Indirect {
    static uint8_t& Ref(unsigned pc) {
        const uint8_t address = BankRegister(Opcode(pc) & 1u);
        if (address >= 0x80) [[unlikely]]
            return IndirectAbove7F(address, true);
        return machine.iram[address];
    }
    static uint8_t Read(unsigned pc) {
        const uint8_t address = BankRegister(Opcode(pc) & 1u);
        if (address >= 0x80) [[unlikely]]
            return IndirectAbove7F(address, false);
        return machine.iram[address];
    }
};

template <int K>
struct Direct {
    static uint8_t& Ref(unsigned pc) {
        const uint8_t address = OperandByte(pc, K);
        BeforeWrite(address);
        return machine.iram[address];
    }
    static uint8_t Read(unsigned pc) {
        const uint8_t address = OperandByte(pc, K);
        BeforeRead(address);
        return machine.iram[address];
    }
};

template <int K>
struct Immediate {
    static uint8_t Read(unsigned pc) { return OperandByte(pc, K); }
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

// A conditional branch whose offset is its last byte: the following
// instruction, plus the signed offset when taken. Written as a branch, not
// a select, so that the host predicts it and the next pc does not wait on
// the tested byte. The sum is kept in full-width unsigned arithmetic and
// masked: a 16-bit sum would have the offset loaded into a 16-bit
// register, which merges with (and waits on) what it held before.
inline unsigned BranchIf(unsigned pc, bool taken, int length) {
    const unsigned next = pc + static_cast<unsigned>(length);
    if (taken) {
        const auto offset = static_cast<unsigned>(static_cast<std::int8_t>(OperandByte(pc, length - 1)));
        return CodeAddress(next, offset);
    }
    return CodeAddress(next, 0);
}

// The handler in the form the opcode table holds: pc from and back to
// machine.pc.
template <PcHandler Handler>
void AtMachinePc() {
    machine.pc = static_cast<uint16_t>(Handler(machine.pc));
}

// The two opcode tables, filled side by side with each family's handlers.
struct OpcodeTables {
    OpcodeHandler* opcodes;
    PcHandler* pcHandlers;
};

template <PcHandler Handler>
void Install(OpcodeTables tables, unsigned opcode) {
    tables.opcodes[opcode] = AtMachinePc<Handler>;
    tables.pcHandlers[opcode] = Handler;
}

// Slot layout helpers for the families that span an opcode row.
template <PcHandler Handler>
void InstallRegisterForms(OpcodeTables tables, unsigned first) {
    for (unsigned n = 0; n < 8; ++n) Install<Handler>(tables, first + n);
}
template <PcHandler Handler>
void InstallIndirectForms(OpcodeTables tables, unsigned first) {
    for (unsigned i = 0; i < 2; ++i) Install<Handler>(tables, first + i);
}
// AJMP and ACALL: one opcode in every 0x20, the top three bits being
// address bits 10-8.
template <PcHandler Handler>
void InstallAbsoluteForms(OpcodeTables tables, unsigned first) {
    for (unsigned page = 0; page < 8; ++page) Install<Handler>(tables, first + page * 0x20);
}

}  // namespace core_detail

// Each family fills its own slots of the opcode tables (InitMachine).
void InstallArithmetic(core_detail::OpcodeTables tables);
void InstallDataTransfer(core_detail::OpcodeTables tables);
void InstallLogic(core_detail::OpcodeTables tables);
void InstallProgramFlow(core_detail::OpcodeTables tables);

}  // namespace vardek
