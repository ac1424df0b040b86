// The AT89C2051's I/O pins as the world outside the chip sees them: each
// pin's latch, what drives it from outside, and the level the firmware
// reads. Ports 1 and 3 are quasi-bidirectional: a pin is pulled up weakly
// only while its latch holds 1, so the level read is the latch AND the
// outside drive. P1.0 and P1.1 have no pull-up of their own and are the
// analog comparator's inputs AIN0 and AIN1; P3.6 is no pin but the
// comparator's output. Everything here acts on the part only: on the
// designed machine these calls change nothing and report no drive and no
// analog level.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/machine_state.h"

namespace vardek {

// The part's 15 I/O pins, P1.0-P1.7, P3.0-P3.5, P3.7 (P3.6 is internal: the comparator's output).
struct PortPin {
    std::uint8_t port;
    std::uint8_t bit;
    bool operator==(const PortPin&) const = default;
};
// "p1.0".."p1.7", "p3.0".."p3.5", "p3.7" (any case), and the alternate names "rxd", "txd", "int0",
// "int1", "t0", "t1", "ain0", "ain1"; nullopt for anything else.
std::optional<PortPin> PinNamed(std::string_view name);
std::string PinName(PortPin pin);      // "P1.0"
const char* PinFunction(PortPin pin);  // "AIN0", "AIN1", "RXD", "TXD", "INT0", "INT1", "T0", "T1", or ""

enum class OutsideDrive : std::uint8_t { None, Low, High };
// From the present machine cycle on, the world outside drives `pin`. The level read is the latch AND
// the drive (quasi-bidirectional); the bell button on the part is an outside Low on its pin.
// A digital drive of P1.0 or P1.1 replaces an analog level set on it. The drives belong to the
// board, not the chip: a reset (InitMachine on the part) keeps them, the designed machine has
// none, and a machine record cleared to zero starts with none.
void DrivePin(PortPin pin, OutsideDrive drive);
OutsideDrive PinDrive(PortPin pin);

// Analog levels on P1.0 (AIN0, index 0) and P1.1 (AIN1, index 1), 0.00-5.00 V, nullopt for none.
// A level outside 0.00-5.00 V, or an index other than 0 and 1, changes nothing. A level replaces
// a digital drive of the pin; the firmware reads the pin as 1 from 1.9 V up (the data sheet's
// lowest input high at 5 V), as long as its latch holds 1.
void SetAnalogInput(unsigned index, std::optional<double> volts);
std::optional<double> AnalogInput(unsigned index);
bool ComparatorOutput();  // P3.6 as read: AIN0 > AIN1 (equal inputs, as both floating, read 1)

struct PinView {
    PortPin pin;
    bool latch;
    OutsideDrive drive;
    std::optional<double> volts;  // P1.0/P1.1 only
    bool level;                   // what the firmware reads
    bool floating;                // P1.0/P1.1 with a 1 latched and nothing driving them (read as 1)
};
std::vector<PinView> ViewPins();  // the 15 pins in the order above

// A debugger has written the SFR byte at `address`: on the part a byte
// written to P1 or P3 is that port's latch, and the pins read from it
// again. Any other address, and the designed machine, are left as written
// (a running pin record notes the change).
void LatchWrittenByte(std::uint8_t address);

namespace pin_detail {

// Internal to the core: the run loop, the cycle model and the serial port
// keep the pins.

// Machine cycles from a change at the comparator's inputs to its output.
inline constexpr std::uint64_t comparatorResponseCycles = 1;

// A reset (part of ResetModel, after the SFR watches are set): the latches
// are the port bytes as reset left them, the serial port lets its lines go,
// the outside drives stay, and on the part P1 and P3 are watched so that
// their writes reach the latch.
void ResetPins();

// The latches back to 1, the outside drives as they are: the ports while
// the RST pin is held, for a reset that does not go through ResetModel.
void ResetLatches();

// The serial port drives `pin` of P3 (TXD or RXD; its far end RXD).
void DriveSerialLine(std::uint8_t pin, bool high);

// The instruction that writes the latch of the port at `address` (P1 or P3)
// starts to: the SFR byte holds the latch for it to read and change.
// Inline: a speaker toggle on P1 passes here.
inline void BeforeLatchWrite(std::uint8_t address) {
    const unsigned port = address == sfr::P1 ? 0 : 1;
    machine.iram[address] = machine.pins.latch[port];
    machine.pins.writtenPorts |= static_cast<std::uint8_t>(1u << port);
}

// The instruction that wrote a latch ends at machine cycle `end`: the new
// latch is taken and the pins read from it. A change of the comparator's
// inputs lowers machine.fastLimit to where its output turns.
void LatchPortWrites(std::uint64_t end);

// The comparator's output follows its inputs once its response time has
// passed by `now`.
void PassPinEventsTo(std::uint64_t now);

}  // namespace pin_detail

}  // namespace vardek
