// The machine as a front end runs it: the window, the console, the debug
// adapter and the headless render each make one and hand it down to what
// runs the firmware. It holds the setup (model, crystal, bell pin), the
// part's sample clock, the stimulus played on the part's pins, the feed of
// slices to the pin's watchers and the bell button as the keys drive it.
// The machine itself is the one global `machine`, which the front end of
// the process runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "host/debugger/debugged_machine.h"
#include "host/run/bell_button.h"
#include "host/run/machine_setup.h"
#include "host/run/serial_pty.h"
#include "host/run/slice_feed.h"
#include "host/run/slice_stepper.h"
#include "host/run/stimulus_player.h"

namespace vardek {

class MachineRun final : public DebuggedMachine {
public:
    // Nothing starts until Start.
    explicit MachineRun(const MachineSetup& setup = {}) : setup_(setup) {}
    MachineRun(const MachineRun&) = delete;
    MachineRun& operator=(const MachineRun&) = delete;

    // The machine of `setup` as the program starts it: all zero, then reset
    // for its model, `image` in program memory from address 0 and pc = 0;
    // on the part its RAM filled as the setup says and its stimulus played
    // from the start. The image must fit the model (ImageRefusal in
    // machine.h). The samples count afresh, the feed marks the restart, and
    // a key still held keeps the bell button pressed.
    void Start(std::span<const std::uint8_t> image, const MachineSetup& setup);
    // The same on the present setup.
    void Start(std::span<const std::uint8_t> image) override;
    // On the part a reset on the RST pin: RAM kept, the clock and the
    // samples going on, a key still held keeping the bell button pressed.
    void Reset(std::span<const std::uint8_t> image) override;
    const MachineSetup& setup() const { return setup_; }
    // Moves on with every Start: what the machine kept of its run (the
    // serial port's output, say) began again there.
    std::uint64_t starts() const { return starts_; }

    // The moments of the next slice's samples (see SliceMoments). Each call
    // is one slice further on; StepSlice takes its moments from here, and
    // so does a slice run some other way (through the debugger).
    SliceMoments NextSliceMoments();
    // One slice's steps and its samples, 128 for P1.2 = 1, 110 for 0, the
    // runs split at the stimulus's events.
    void StepSlice(std::span<std::uint8_t, samplesPerSlice> samples);

    // The part's crystal from the next slice on; the firmware runs on.
    void ChangeCrystal(std::uint32_t crystalHz);
    // The pin the bell button pulls low from now on; a held button is let go.
    void ChangeBellPin(BellPin pin);

    // The bell pin itself, or the reset pin, at once (the console's press
    // and release, the render's presses, a stimulus); the feed marks the
    // press as it marks a key's. The keys go through button().
    void PressButton() override {
        PressBellButton(setup_.button);
        feed_.MarkPress();
    }
    void ReleaseButton() override { ReleaseBellButton(setup_.button); }
    std::uint8_t ButtonPort() const override { return BellPinPort(setup_.button); }
    bool ButtonHoldsReset() const override { return setup_.button == BellPin::Rst; }
    std::uint32_t CrystalHz() const override { return setup_.crystalHz; }
    std::uint64_t NextOutsideEvent() const override;
    void ApplyOutsideEvents() override;

    BellButton& button() { return button_; }
    // Every slice the run loop runs goes here.
    SliceFeed& feed() { return feed_; }

    // The pseudo-terminal joined to the part's serial port (vardek
    // --serial-pty), if one is: every start hands it what the firmware sent
    // before, and the front end pumps it each turn.
    void JoinTerminal(std::unique_ptr<SerialPty> terminal) { terminal_ = std::move(terminal); }
    SerialPty* terminal() { return terminal_.get(); }
    const SerialPty* terminal() const { return terminal_.get(); }
    void PumpTerminal() {
        if (terminal_) terminal_->Pump(setup_.crystalHz);
    }

private:
    MachineSetup setup_;
    PartSampleClock partClock_;
    std::optional<StimulusPlayer> stimulus_;  // on the part, with a stimulus
    SliceFeed feed_;
    BellButton button_{setup_, feed_};
    std::unique_ptr<SerialPty> terminal_;
    std::uint64_t starts_ = 0;
};

}  // namespace vardek
