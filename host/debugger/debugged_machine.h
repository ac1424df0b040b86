// The machine a debugger drives, as its front end has set it up (the model,
// the part's crystal, the pin of the bell button): the debugger starts its
// image on it and the console's press and release pull its button, so that
// every reset keeps to the machine of the front end that made the debugger.
// The run object of the window, the console and the debug adapter is one.
#pragma once

#include <cstdint>
#include <span>

namespace vardek {

class DebuggedMachine {
public:
    virtual ~DebuggedMachine() = default;
    // All zero, then the model's reset values, `image` in program memory
    // from address 0 and pc = 0. The image fits the model (ImageRefusal).
    virtual void Start(std::span<const std::uint8_t> image) = 0;
    // A reset asked for by the user: on the part a reset on its RST pin
    // (RAM kept, the clock going on), on the designed machine, which has
    // none, Start afresh.
    virtual void Reset(std::span<const std::uint8_t> image) { Start(image); }
    // Pulls the bell button's pin low, or lets it go high again.
    virtual void PressButton() = 0;
    virtual void ReleaseButton() = 0;
    // The SFR address of the port that holds the button's pin (P1 or P3).
    virtual std::uint8_t ButtonPort() const = 0;
    // The button is wired to the part's reset pin instead.
    virtual bool ButtonHoldsReset() const { return false; }
    // The AT89C2051's crystal, which sets its serial port's rate.
    virtual std::uint32_t CrystalHz() const { return 12'000'000; }
    // What the world outside does to the pins (a stimulus): the moment on
    // the machine clock of its next event, UINT64_MAX when there is none;
    // and the events due by the clock now, applied. A run splits there.
    virtual std::uint64_t NextOutsideEvent() const { return ~std::uint64_t{0}; }
    virtual void ApplyOutsideEvents() {}
};

}  // namespace vardek
