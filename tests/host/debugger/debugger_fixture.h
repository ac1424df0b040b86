// Hand-assembled firmware for the debugger's tests (encodings from the
// MCS-51 instruction set), where to find what CMake built for them, and the
// bare machine they debug.
#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "core/machine.h"
#include "host/debugger/debugged_machine.h"

namespace vardek {

// The designed machine (or the part on a 12 MHz crystal) with the bell
// button on P1.7 and nothing around it: no run loop, no sound.
class BareMachine final : public DebuggedMachine {
public:
    explicit BareMachine(MachineModel model = MachineModel::Designed) : model_(model) {}
    void Start(std::span<const std::uint8_t> image) override {
        machine = MachineState{};
        InitMachine(model_);
        LoadCodeBytes(image);
        machine.pc = 0;
    }
    void PressButton() override { machine.iram[sfr::P1] &= static_cast<std::uint8_t>(~p1::Button); }
    void ReleaseButton() override { machine.iram[sfr::P1] |= p1::Button; }
    std::uint8_t ButtonPort() const override { return sfr::P1; }

private:
    MachineModel model_;
};

// Two calls of `outer`, which calls `inner` twice with ACALL; `inner`
// pushes and pops ACC around its work; then a recursion three deep.
//   0000 75 81 30     mov  SP,#0x30
//   0003 12 00 18     lcall outer
//   0006 12 00 18     lcall outer
//   0009 75 42 03     mov  0x42,#3
//   000C 12 00 30     lcall rec
//   000F 80 FE        sjmp .
//   0018 05 40  outer: inc 0x40
//   001A 11 20        acall inner
//   001C 11 20        acall inner
//   001E 22           ret
//   0020 C0 E0  inner: push ACC
//   0022 E4           clr  a
//   0023 05 41        inc  0x41
//   0025 D0 E0        pop  ACC
//   0027 22           ret
//   0030 E5 42  rec:  mov  a,0x42
//   0032 60 05        jz   done
//   0034 15 42        dec  0x42
//   0036 12 00 30     lcall rec
//   0039 22     done: ret
//   0040 05 43  isr:  inc  0x43
//   0042 32           reti
namespace nested {
inline constexpr std::uint16_t afterFirstCall = 0x0006;
inline constexpr std::uint16_t recursionCall = 0x000C;
inline constexpr std::uint16_t end = 0x000F;
inline constexpr std::uint16_t outer = 0x0018;
inline constexpr std::uint16_t afterFirstInnerCall = 0x001C;
inline constexpr std::uint16_t inner = 0x0020;
inline constexpr std::uint16_t innerAfterPush = 0x0022;
inline constexpr std::uint16_t recursion = 0x0030;
inline constexpr std::uint16_t recursionDone = 0x0039;
inline constexpr std::uint16_t isr = 0x0040;
inline constexpr std::uint8_t stackBase = 0x30;
// Steps of one call of outer: the LCALL, outer's 4, inner's 5 twice.
inline constexpr std::uint64_t outerCallSteps = 15;

inline std::vector<std::uint8_t> Image() {
    std::vector<std::uint8_t> image(0x43, 0x00);
    const auto place = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        for (std::uint8_t byte : bytes) image[at++] = byte;
    };
    place(0x00, {0x75, 0x81, 0x30, 0x12, 0x00, 0x18, 0x12, 0x00, 0x18, 0x75, 0x42, 0x03, 0x12, 0x00, 0x30, 0x80, 0xFE});
    place(0x18, {0x05, 0x40, 0x11, 0x20, 0x11, 0x20, 0x22});
    place(0x20, {0xC0, 0xE0, 0xE4, 0x05, 0x41, 0xD0, 0xE0, 0x22});
    place(0x30, {0xE5, 0x42, 0x60, 0x05, 0x15, 0x42, 0x12, 0x00, 0x30, 0x22});
    place(0x40, {0x05, 0x43, 0x32});
    return image;
}
}  // namespace nested

// Port writes for the data breakpoints: the first and the third leave P1
// as it was, the second and the fourth change it.
//   0000 D2 92        setb P1.2
//   0002 C2 92        clr  P1.2
//   0004 75 90 FB     mov  P1,#0xfb
//   0007 75 90 FF     mov  P1,#0xff
//   000A 80 FE        sjmp .
inline const std::vector<std::uint8_t> portWritesFirmware = {0xD2, 0x92, 0xC2, 0x92, 0x75, 0x90,
                                                             0xFB, 0x75, 0x90, 0xFF, 0x80, 0xFE};

// The lines of a C source marked "line: NAME".
inline unsigned MarkedLine(const std::string& sourcePath, const std::string& mark) {
    std::ifstream source(sourcePath);
    std::string text;
    for (unsigned number = 1; std::getline(source, text); ++number)
        if (text.find("line: " + mark + " ") != std::string::npos) return number;
    return 0;
}

}  // namespace vardek
