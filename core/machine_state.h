// The emulated MCS-51 microcontroller (AT89C2051 class): one global record
// holding program memory, internal data space with the SFR bytes, external
// data memory, the opcode table and the scratch fields the handlers share.
#pragma once

#include <cstdint>

// Executes one instruction against `machine`: entered with pc at its opcode
// byte, leaves pc at the next instruction or the branch target.
using OpcodeHandler = void (*)();

struct MachineState {
    std::uint8_t bitByte;        // iram address of the last decoded bit operand
    std::uint8_t inService;      // interrupt in-service levels (bit 0 low, bit 1 high)
    std::uint8_t bitMask;        // one-bit mask of the last decoded bit operand
    OpcodeHandler opcodes[256];  // the opcode table
    std::uint16_t pc;
    std::uint8_t xram[65536];  // external data memory (MOVX)
    std::uint8_t latch[4];     // latch[0]: second operand of ADD/ADDC/SUBB
    std::uint8_t iram[256];    // 0x00-0x7F RAM, 0x80-0xFF SFR bytes
    std::uint8_t parity[256];  // parity[v] = odd number of set bits in v
    std::uint8_t code[65536];  // program memory
    std::uint16_t mulProduct;  // product of the last MUL AB
};

// The one machine. Zero at program start (static storage).
extern MachineState machine;

// SFR addresses in iram.
namespace sfr {
inline constexpr std::uint8_t P0 = 0x80;
inline constexpr std::uint8_t SP = 0x81;
inline constexpr std::uint8_t DPL = 0x82;
inline constexpr std::uint8_t DPH = 0x83;
inline constexpr std::uint8_t TCON = 0x88;
inline constexpr std::uint8_t TMOD = 0x89;
inline constexpr std::uint8_t TL0 = 0x8A;
inline constexpr std::uint8_t TL1 = 0x8B;
inline constexpr std::uint8_t TH0 = 0x8C;
inline constexpr std::uint8_t TH1 = 0x8D;
inline constexpr std::uint8_t P1 = 0x90;
inline constexpr std::uint8_t P2 = 0xA0;
inline constexpr std::uint8_t IE = 0xA8;
inline constexpr std::uint8_t P3 = 0xB0;
inline constexpr std::uint8_t IP = 0xB8;
inline constexpr std::uint8_t PSW = 0xD0;
inline constexpr std::uint8_t ACC = 0xE0;
inline constexpr std::uint8_t B = 0xF0;
}  // namespace sfr

// PSW bits.
namespace psw {
inline constexpr std::uint8_t CY = 0x80;
inline constexpr std::uint8_t AC = 0x40;
inline constexpr std::uint8_t F0 = 0x20;
inline constexpr std::uint8_t RS1 = 0x10;
inline constexpr std::uint8_t RS0 = 0x08;
inline constexpr std::uint8_t OV = 0x04;
inline constexpr std::uint8_t P = 0x01;
}  // namespace psw

// Port 1 pins the doorbell uses.
namespace p1 {
inline constexpr std::uint8_t Speaker = 0x04;  // P1.2
inline constexpr std::uint8_t Button = 0x80;   // P1.7, 0 while pressed
}  // namespace p1
