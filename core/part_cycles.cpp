#include "core/part_cycles.h"

#include <bit>

#include "core/instruction_counts.h"
#include "core/lazy_timers.h"
#include "core/machine.h"
#include "core/machine_cycles.h"
#include "core/operands.h"
#include "core/pins.h"
#include "core/serial_port.h"

namespace vardek {

namespace part_detail {

namespace {

constexpr std::uint8_t sourceBits = (1u << interruptSources) - 1;
constexpr std::uint8_t lowLevel = 0x01;  // inService bits
constexpr std::uint8_t highLevel = 0x02;

// An external interrupt input: its pin on P3 and its TCON bits.
struct ExternalInput {
    std::uint8_t pin;
    std::uint8_t edgeMode;  // ITx
    std::uint8_t flag;      // IEx
};
constexpr ExternalInput externalInputs[2] = {{p3::Int0, tcon::IT0, tcon::IE0}, {p3::Int1, tcon::IT1, tcon::IE1}};
// The pins sampled once a machine cycle: the interrupt and counter inputs.
constexpr std::uint8_t sampledPins = p3::Int0 | p3::Int1 | p3::T0 | p3::T1;

// One sample of P3.2 to P3.5. With ITx = 1 a high sample followed by a low
// one sets IEx; with ITx = 0 IEx is the inverted pin, sample by sample. A
// high sample of T0 or T1 followed by a low one is a count of that timer
// in counter mode.
void SampleExternalInputs() {
    const std::uint8_t pins = machine.iram[sfr::P3];
    std::uint8_t& control = machine.iram[sfr::TCON];
    for (const ExternalInput& input : externalInputs) {
        const bool low = (pins & input.pin) == 0;
        if ((control & input.edgeMode) != 0) {
            if (low && (machine.lastPins & input.pin) != 0) control |= input.flag;
        } else {
            control = static_cast<std::uint8_t>(low ? control | input.flag : control & ~input.flag);
        }
    }
    const auto fell = static_cast<std::uint8_t>(machine.lastPins & ~pins & (p3::T0 | p3::T1));
    if (fell != 0) [[unlikely]]
        timer_detail::CountInputEdges(fell);
    machine.lastPins = pins;
}

void PassCycle() {
    timer_detail::CountPartCycle();
    SampleExternalInputs();
    ++machine.cycles;
    machine.timers.countedTo = machine.cycles;
    if (machine.cycles >= machine.serial.nextEventAt) [[unlikely]]
        serial_detail::PassPortEvents();
    if (machine.cycles >= machine.pins.comparatorAt) [[unlikely]]
        pin_detail::PassPinEventsTo(machine.cycles);
}

// Vectoring clears the timer flag, and the external flag in edge mode only;
// RI and TI stay for the handler to clear.
void ClearOnVector(int source) {
    std::uint8_t& control = machine.iram[sfr::TCON];
    switch (source) {
    case 0:
        if ((control & tcon::IT0) != 0) control &= static_cast<std::uint8_t>(~tcon::IE0);
        break;
    case 1:
        control &= static_cast<std::uint8_t>(~tcon::TF0);
        break;
    case 2:
        if ((control & tcon::IT1) != 0) control &= static_cast<std::uint8_t>(~tcon::IE1);
        break;
    case 3:
        control &= static_cast<std::uint8_t>(~tcon::TF1);
        break;
    default:
        break;
    }
}

// The hardware LCALL: the level goes in service, the pc is pushed low byte
// first, and the two cycles pass. Taking an interrupt ends idle.
void Vector(int source) {
    machine.iram[sfr::PCON] &= static_cast<std::uint8_t>(~pcon::IDL);
    const bool high = (machine.iram[sfr::IP] >> source & 1u) != 0;
    machine.inService |= high ? highLevel : lowLevel;
    ClearOnVector(source);
    core_detail::PushAddress(machine.pc);
    machine.pc = static_cast<std::uint16_t>(0x0003 + 8 * source);
    // The hardware call's two cycles are the handler's.
    if (count_detail::active != nullptr) count_detail::active->cycles[machine.pc] += 2;
    PassCycle();
    PassCycle();
}

int LowestSource(std::uint8_t sources) { return std::countr_zero(static_cast<unsigned>(sources)); }

}  // namespace

std::uint8_t InterruptRequests() {
    const std::uint8_t control = machine.iram[sfr::TCON];
    std::uint8_t requests = 0;
    if ((control & tcon::IE0) != 0) requests |= 0x01;
    if ((control & tcon::TF0) != 0) requests |= 0x02;
    if ((control & tcon::IE1) != 0) requests |= 0x04;
    if ((control & tcon::TF1) != 0) requests |= 0x08;
    if ((machine.iram[sfr::SCON] & (scon::RI | scon::TI)) != 0) requests |= 0x10;
    return requests;
}

// A high-level request waits only for a high level in service; a low-level
// one for any level in service.
int ChosenInterrupt(std::uint8_t requests) {
    const std::uint8_t enables = machine.iram[sfr::IE];
    if ((enables & ie::EA) == 0) return -1;
    const std::uint8_t enabled = requests & enables & sourceBits;
    const std::uint8_t priorities = machine.iram[sfr::IP];
    const std::uint8_t high = enabled & priorities;
    if (high != 0 && (machine.inService & highLevel) == 0) return LowestSource(high);
    const std::uint8_t low = enabled & static_cast<std::uint8_t>(~priorities);
    if (low != 0 && machine.inService == 0) return LowestSource(low);
    return -1;
}

bool NeedsCycleByCycle() {
    const std::uint8_t pins = machine.iram[sfr::P3];
    const std::uint8_t control = machine.iram[sfr::TCON];
    if (((pins ^ machine.lastPins) & sampledPins) != 0) return true;
    for (const ExternalInput& input : externalInputs) {
        const bool levelFlagStale =
            (control & input.edgeMode) == 0 && ((control & input.flag) != 0) != ((pins & input.pin) == 0);
        if (levelFlagStale) return true;
    }
    return ChosenInterrupt(InterruptRequests()) >= 0;
}

void PassInstructionCycles(unsigned cycles, std::uint8_t requestsBefore) {
    // The pins follow a latch the instruction wrote before anything samples them.
    if (machine.pins.writtenPorts != 0) [[unlikely]]
        pin_detail::LatchPortWrites(machine.cycles + cycles);
    // A write to the serial port's SFRs takes effect in the instruction's last cycle.
    if (machine.serial.written) [[unlikely]]
        serial_detail::LatchPortWrite(machine.cycles + cycles);
    std::uint8_t polled = requestsBefore;
    for (unsigned cycle = 0; cycle < cycles; ++cycle) {
        if (cycle + 1 == cycles && cycles > 1) polled = InterruptRequests();
        PassCycle();
    }
    const bool held = machine.interruptHold;
    machine.interruptHold = false;
    if (held) return;
    const int source = ChosenInterrupt(polled);
    if (source >= 0) Vector(source);
}

bool PassIdleCycle() {
    serial_detail::CatchUpPortTo(machine.cycles);  // and the timers, within a run
    const std::uint8_t requestsBefore = InterruptRequests();
    PassCycle();
    const int source = ChosenInterrupt(requestsBefore);
    if (source < 0) return false;
    Vector(source);
    return true;
}

void StepPart() {
    serial_detail::CatchUpPortTo(machine.cycles);  // and the timers, within a run
    pin_detail::PassPinEventsTo(machine.cycles);
    const std::uint8_t requestsBefore = InterruptRequests();
    const std::uint8_t opcode = machine.code[machine.pc];
    if (count_detail::active != nullptr) count_detail::CountPartInstruction(machine.pc, machineCycles[opcode]);
    ExecuteOpcode(opcode);
    machine.finishPending = false;
    ++machine.steps;
    PassInstructionCycles(machineCycles[opcode], requestsBefore);
}

}  // namespace part_detail

}  // namespace vardek
