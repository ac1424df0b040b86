// Shared fixture of the instruction core's tests: a freshly reset machine,
// helpers to place hand-assembled bytes in program memory and step them, and
// a table-driven check of what one instruction does to internal RAM.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/alu.h"
#include "core/bit_address.h"
#include "core/machine.h"
#include "core/machine_state.h"
#include "core/timers.h"

namespace vardek {

namespace coretest {

using Bytes = std::vector<std::uint8_t>;
// (iram address, value) pairs.
using IramBytes = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

inline std::uint8_t OddParity(std::uint8_t v) { return std::popcount(v) & 1; }

// One instruction and what it must do to internal RAM. Every iram byte not
// named in `after` must keep its value, except PSW.P, which must follow ACC
// unless PSW itself is named in `after`.
struct StepCase {
    const char* name = "";
    Bytes bytes{};
    IramBytes before{};
    IramBytes after{};
    std::uint16_t at = 0x0100;
    std::optional<std::uint16_t> pcAfter{};  // default: the next instruction
};

// The accumulator families (ADD, ADDC, SUBB, ANL, ORL, XRL, MOV A) lay out
// their source forms alike: #data at the family's base opcode, direct at
// base + 1, @R0 and @R1 at base + 2 and 3, R0-R7 at base + 4 to 11.
struct SourceForm {
    const char* name;
    int offset;
};
inline constexpr SourceForm kSourceForms[] = {
    {"#data", 0}, {"direct", 1}, {"@R0", 2}, {"@R1", 3}, {"R0", 4},  {"R1", 5},
    {"R2", 6},    {"R3", 7},     {"R4", 8},  {"R5", 9},  {"R6", 10}, {"R7", 11},
};
// Where the direct and indirect forms find their source byte.
inline constexpr std::uint8_t kSourceAddress = 0x41;

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override { ResetMachine(); }

    // The machine as the program starts it (all zero), then reset.
    static void ResetMachine() {
        machine = MachineState{};
        InitMachine();
    }

    // Writes bytes into program memory from `at`, wrapping at 0xFFFF.
    static void Place(std::uint16_t at, const Bytes& bytes) {
        for (std::uint8_t b : bytes) machine.code[at++] = b;
    }

    // Places an instruction at `at`, points pc at it and executes it.
    static void ExecuteAt(std::uint16_t at, const Bytes& bytes) {
        Place(at, bytes);
        machine.pc = at;
        ExecuteInstruction();
    }

    // One step as the run loop makes it: an instruction, then a timer tick.
    static void Step() {
        ExecuteInstruction();
        TickTimers();
    }

    // Steps until pc reaches `stop` (not executing the instruction there);
    // returns the number of steps, or nullopt when `limit` steps did not get
    // there.
    static std::optional<long> RunUntil(std::uint16_t stop, long limit) {
        for (long steps = 0; steps <= limit; ++steps) {
            if (machine.pc == stop) return steps;
            Step();
        }
        return std::nullopt;
    }

    static std::uint8_t& Iram(std::uint8_t address) { return machine.iram[address]; }
    static std::uint8_t& Acc() { return machine.iram[sfr::ACC]; }
    static std::uint8_t& B() { return machine.iram[sfr::B]; }
    static std::uint8_t& Psw() { return machine.iram[sfr::PSW]; }
    static std::uint8_t& Sp() { return machine.iram[sfr::SP]; }
    static std::uint8_t& Tcon() { return machine.iram[sfr::TCON]; }
    // Register n of the bank PSW selects now.
    static std::uint8_t& Reg(int n) { return machine.iram[(Psw() & 0x18) + n]; }
    static bool Carry() { return (Psw() & psw::CY) != 0; }
    static std::uint16_t Dptr() {
        return static_cast<std::uint16_t>(machine.iram[sfr::DPH] << 8 | machine.iram[sfr::DPL]);
    }

    // Stores x where `form` of the family at `base` reads its source, and
    // returns the instruction's bytes. `immediate` overrides the #data opcode
    // (MOV A,#data is 0x74 while MOV A,direct is 0xE5).
    static Bytes ArrangeSource(std::uint8_t base, const SourceForm& form, std::uint8_t x,
                               std::optional<std::uint8_t> immediate = std::nullopt) {
        const auto opcode = static_cast<std::uint8_t>(base + form.offset);
        switch (form.offset) {
        case 0:
            return {immediate.value_or(base), x};
        case 1:
            machine.iram[kSourceAddress] = x;
            return {opcode, kSourceAddress};
        case 2:
        case 3:
            Reg(form.offset - 2) = kSourceAddress;
            machine.iram[kSourceAddress] = x;
            return {opcode};
        default:
            Reg(form.offset - 4) = x;
            return {opcode};
        }
    }

    // Runs one StepCase and checks pc and every byte of iram.
    static void Check(const StepCase& c) {
        SCOPED_TRACE(c.name);
        for (auto [address, value] : c.before) machine.iram[address] = value;
        std::uint8_t expected[256];
        std::copy(std::begin(machine.iram), std::end(machine.iram), expected);
        bool pswNamed = false;
        for (auto [address, value] : c.after) {
            expected[address] = value;
            pswNamed = pswNamed || address == sfr::PSW;
        }
        if (!pswNamed) {
            expected[sfr::PSW] =
                static_cast<std::uint8_t>((expected[sfr::PSW] & ~psw::P) | OddParity(expected[sfr::ACC]));
        }

        ExecuteAt(c.at, c.bytes);

        const std::uint16_t next = static_cast<std::uint16_t>(c.at + c.bytes.size());
        EXPECT_EQ(machine.pc, c.pcAfter.value_or(next)) << "pc";
        for (int a = 0; a < 256; ++a) {
            EXPECT_EQ(machine.iram[a], expected[a]) << "iram[0x" << std::hex << a << "]";
        }
    }

    static void CheckAll(const std::vector<StepCase>& cases) {
        for (const StepCase& c : cases) {
            ResetMachine();
            Check(c);
        }
    }
};

}  // namespace coretest

}  // namespace vardek
