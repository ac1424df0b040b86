// The part's pins. The SFR bytes of P1 and P3 hold the level the pins read,
// so that every instruction reading a port (and the timers' gates, the
// interrupt inputs, the serial port) reads the pins without a second look;
// the latches are kept beside them and only a write, or a read-modify-write
// instruction, reaches a latch.
#include "core/pins.h"

#include <algorithm>
#include <array>

#include "core/lazy_timers.h"
#include "core/machine_state.h"
#include "core/pin_record.h"
#include "host/text/no_case.h"

namespace vardek {

namespace {

using timer_detail::never;

constexpr std::uint8_t port1 = 1;
constexpr std::uint8_t analogPins = 0x03;  // P1.0 (AIN0), P1.1 (AIN1)
constexpr double supplyVolts = 5.0;
constexpr double inputHighVolts = 1.9;  // 0.2 Vcc + 0.9 V at Vcc = 5 V

struct NamedPin {
    const char* name;
    PortPin pin;
    const char* function;
};
constexpr std::array<NamedPin, 15> partPins = {{
    {"p1.0", {1, 0}, "AIN0"},
    {"p1.1", {1, 1}, "AIN1"},
    {"p1.2", {1, 2}, ""},
    {"p1.3", {1, 3}, ""},
    {"p1.4", {1, 4}, ""},
    {"p1.5", {1, 5}, ""},
    {"p1.6", {1, 6}, ""},
    {"p1.7", {1, 7}, ""},
    {"p3.0", {3, 0}, "RXD"},
    {"p3.1", {3, 1}, "TXD"},
    {"p3.2", {3, 2}, "INT0"},
    {"p3.3", {3, 3}, "INT1"},
    {"p3.4", {3, 4}, "T0"},
    {"p3.5", {3, 5}, "T1"},
    {"p3.7", {3, 7}, ""},
}};

PortPins& Pins() { return machine.pins; }
bool OnPart() { return machine.model != MachineModel::Designed; }

const NamedPin* Find(PortPin pin) {
    const auto found = std::find_if(partPins.begin(), partPins.end(), [pin](const NamedPin& p) { return p.pin == pin; });
    return found == partPins.end() ? nullptr : &*found;
}

// Index of a port in the PortPins arrays, and its SFR address.
unsigned PortIndex(std::uint8_t port) { return port == port1 ? 0 : 1; }
std::uint8_t PortAddress(std::uint8_t port) { return port == port1 ? sfr::P1 : sfr::P3; }
std::uint8_t Mask(PortPin pin) { return static_cast<std::uint8_t>(1u << pin.bit); }

bool Latched(PortPin pin) { return (Pins().latch[PortIndex(pin.port)] & Mask(pin)) != 0; }
bool IsAnalogPin(PortPin pin) { return pin.port == port1 && pin.bit < 2; }
bool HasVolts(unsigned index) { return (Pins().analogSet >> index & 1u) != 0; }

// P1.0/P1.1 whose analog level is below an input high: they read 0.
std::uint8_t AnalogLow() {
    std::uint8_t low = 0;
    for (unsigned index = 0; index < 2; ++index)
        if (HasVolts(index) && Pins().volts[index] < inputHighVolts) low |= static_cast<std::uint8_t>(1u << index);
    return low;
}

// What the pins read: the latch, less every pin pulled low; P3.6 is the comparator.
void RefreshPort1() {
    const PortPins& pins = Pins();
    const std::uint8_t analogLow = pins.analogSet != 0 ? AnalogLow() : 0;
    machine.iram[sfr::P1] = static_cast<std::uint8_t>(pins.latch[0] & ~pins.pulledLow[0] & ~analogLow);
}

void RefreshPort3() {
    const PortPins& pins = Pins();
    const auto level = static_cast<std::uint8_t>(pins.latch[1] & ~pins.pulledLow[1] & ~pins.lineLow);
    machine.iram[sfr::P3] = static_cast<std::uint8_t>((level & ~p3::Comparator) | (pins.comparator ? p3::Comparator : 0));
}

void RefreshLevels() {
    RefreshPort1();
    RefreshPort3();
}

// The voltage at AINk: 0 while its latch or the outside pulls it low, the
// level set from outside, else the supply (a drive high, or the external
// pull-up a floating input needs).
double InputVolts(unsigned index) {
    const PortPin pin{port1, static_cast<std::uint8_t>(index)};
    if (!Latched(pin) || (Pins().pulledLow[0] & Mask(pin)) != 0) return 0.0;
    return HasVolts(index) ? Pins().volts[index] : supplyVolts;
}

// AIN0 > AIN1. Equal inputs (after reset both float at their pull-ups)
// are within the comparator's offset and read 1, as P3's reset value has it.
bool ComparedInputs() { return !(InputVolts(0) < InputVolts(1)); }

// The output turns to what the inputs say comparatorResponseCycles after
// they changed; a change that is undone before then never shows.
void FollowComparatorInputs(std::uint64_t now) {
    PortPins& pins = Pins();
    const bool target = ComparedInputs();
    if (target == pins.comparator) {
        pins.comparatorAt = never;
    } else if (pins.comparatorAt == never || pins.comparatorNext != target) {
        pins.comparatorNext = target;
        pins.comparatorAt = now + pin_detail::comparatorResponseCycles;
        machine.fastLimit = std::min(machine.fastLimit, pins.comparatorAt);  // a run at full speed stops there
    }
}

// A change made from outside, between two instructions.
void AfterOutsideChange(PortPin pin) {
    RefreshLevels();
    pin_record_detail::NotePins(machine.cycles);
    if (IsAnalogPin(pin)) FollowComparatorInputs(machine.cycles);
}

void SetBit(std::uint8_t& byte, std::uint8_t mask, bool on) {
    byte = static_cast<std::uint8_t>(on ? byte | mask : byte & ~mask);
}

}  // namespace

std::optional<PortPin> PinNamed(std::string_view name) {
    for (const NamedPin& named : partPins) {
        const bool alternate = *named.function != '\0' && EqualNoCase(name, named.function);
        if (EqualNoCase(name, named.name) || alternate) return named.pin;
    }
    return std::nullopt;
}

std::string PinName(PortPin pin) {
    std::string name = "P";
    name.append(std::to_string(pin.port)).append(".").append(std::to_string(pin.bit));
    return name;
}

const char* PinFunction(PortPin pin) {
    const NamedPin* named = Find(pin);
    return named == nullptr ? "" : named->function;
}

void DrivePin(PortPin pin, OutsideDrive drive) {
    if (!OnPart() || Find(pin) == nullptr) return;
    PortPins& pins = Pins();
    const unsigned port = PortIndex(pin.port);
    SetBit(pins.pulledLow[port], Mask(pin), drive == OutsideDrive::Low);
    SetBit(pins.drivenHigh[port], Mask(pin), drive == OutsideDrive::High);
    if (IsAnalogPin(pin)) SetBit(pins.analogSet, Mask(pin), false);
    AfterOutsideChange(pin);
}

OutsideDrive PinDrive(PortPin pin) {
    if (!OnPart() || Find(pin) == nullptr) return OutsideDrive::None;
    const unsigned port = PortIndex(pin.port);
    if ((Pins().pulledLow[port] & Mask(pin)) != 0) return OutsideDrive::Low;
    if ((Pins().drivenHigh[port] & Mask(pin)) != 0) return OutsideDrive::High;
    return OutsideDrive::None;
}

void SetAnalogInput(unsigned index, std::optional<double> volts) {
    if (!OnPart() || index > 1) return;
    if (volts && !(*volts >= 0.0 && *volts <= supplyVolts)) return;  // NaN too
    PortPins& pins = Pins();
    const PortPin pin{port1, static_cast<std::uint8_t>(index)};
    SetBit(pins.analogSet, Mask(pin), volts.has_value());
    if (volts) {
        pins.volts[index] = *volts;
        SetBit(pins.pulledLow[0], Mask(pin), false);
        SetBit(pins.drivenHigh[0], Mask(pin), false);
    }
    AfterOutsideChange(pin);
}

std::optional<double> AnalogInput(unsigned index) {
    if (!OnPart() || index > 1 || !HasVolts(index)) return std::nullopt;
    return Pins().volts[index];
}

bool ComparatorOutput() { return OnPart() && Pins().comparator; }

std::vector<PinView> ViewPins() {
    std::vector<PinView> views;
    views.reserve(partPins.size());
    for (const NamedPin& named : partPins) {
        const PortPin pin = named.pin;
        PinView view{pin, false, PinDrive(pin), std::nullopt, false, false};
        view.level = (machine.iram[PortAddress(pin.port)] & Mask(pin)) != 0;
        view.latch = OnPart() ? Latched(pin) : view.level;
        if (IsAnalogPin(pin)) {
            view.volts = AnalogInput(pin.bit);
            view.floating = OnPart() && view.latch && view.drive == OutsideDrive::None && !view.volts;
        }
        views.push_back(view);
    }
    return views;
}

void LatchWrittenByte(std::uint8_t address) {
    if (address != sfr::P1 && address != sfr::P3) return;
    if (!OnPart()) {
        pin_record_detail::NotePins(machine.steps);
        return;
    }
    Pins().latch[address == sfr::P1 ? 0 : 1] = machine.iram[address];
    RefreshLevels();
    pin_record_detail::NotePins(machine.cycles);
    if (address == sfr::P1) FollowComparatorInputs(machine.cycles);
}

namespace pin_detail {

void ResetPins() {
    PortPins& pins = Pins();
    if (!OnPart()) {
        pins = PortPins{};
        pins.comparatorAt = never;
        pin_record_detail::NotePins(machine.steps);
        return;
    }
    // What drives the pins from outside is the board's, not the chip's: it stays.
    pins.lineLow = 0;
    pins.writtenPorts = 0;
    pins.comparatorAt = never;
    pins.latch[0] = machine.iram[sfr::P1];
    pins.latch[1] = machine.iram[sfr::P3];
    machine.sfrWatch[sfr::P1] |= sfrWatchWrite | sfrWatchLatch;
    machine.sfrWatch[sfr::P3] |= sfrWatchWrite | sfrWatchLatch;
    pins.comparator = ComparedInputs();  // settled by the end of the reset
    RefreshLevels();
    pin_record_detail::NotePins(machine.cycles);
}

void ResetLatches() {
    if (!OnPart()) return;
    PortPins& pins = Pins();
    pins.latch[0] = pins.latch[1] = 0xFF;
    pins.writtenPorts = 0;
    RefreshLevels();
    pin_record_detail::NotePins(machine.cycles);
    FollowComparatorInputs(machine.cycles);
}

// The port's events run with the timers counted to their own cycle.
void DriveSerialLine(std::uint8_t pin, bool high) {
    SetBit(Pins().lineLow, pin, !high);
    RefreshPort3();
    pin_record_detail::NotePins(machine.timers.countedTo);
}

// With nothing outside on P1 its pins read its latch as written, and only
// a change of P1.0/P1.1 reaches the comparator: the speaker's toggles take
// the short way.
void LatchPortWrites(std::uint64_t end) {
    PortPins& pins = Pins();
    const std::uint8_t written = pins.writtenPorts;
    pins.writtenPorts = 0;
    const auto changed = static_cast<std::uint8_t>((written & 1u) != 0 ? pins.latch[0] ^ machine.iram[sfr::P1] : 0);
    if ((written & 1u) != 0) pins.latch[0] = machine.iram[sfr::P1];
    if ((written & 2u) != 0) pins.latch[1] = machine.iram[sfr::P3];
    const bool port1Free = pins.pulledLow[0] == 0 && pins.analogSet == 0;
    if ((written & 1u) != 0 && !port1Free) RefreshPort1();
    if ((written & 2u) != 0) RefreshPort3();
    pin_record_detail::NotePins(end);
    if ((changed & analogPins) != 0) FollowComparatorInputs(end);
}

void PassPinEventsTo(std::uint64_t now) {
    PortPins& pins = Pins();
    if (pins.comparatorAt > now) return;
    const std::uint64_t turned = pins.comparatorAt;
    pins.comparator = pins.comparatorNext;
    pins.comparatorAt = never;
    RefreshPort3();
    pin_record_detail::NotePins(turned);
}

}  // namespace pin_detail

}  // namespace vardek
