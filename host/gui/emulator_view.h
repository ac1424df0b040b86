// The emulator's client window: it sets the emulator up when it is created,
// is the surface the register display draws on, and the keyboard's place
// for the bell button (whose keys BellKeys hears across the window).
#pragma once

#include <QStaticText>
#include <QWidget>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>

#include "host/image/firmware_image.h"
#include "host/run/machine_setup.h"
#include "host/run/run_loop.h"

namespace vardek {

class MachineRun;
struct RegisterRow;

class CEmulatorView : public QWidget, public RegisterView {
    Q_OBJECT
public:
    // Opens the sound output, resets `run`'s machine for `setup`, puts the
    // image into program memory and starts it at address 0, in this order.
    CEmulatorView(MachineRun& run, const FirmwareImage& image, const MachineSetup& setup, QWidget* parent = nullptr);

    // Shows the registers as they are now, before the slice hands off.
    void DrawRegisters() override;
    // Room for the four register lines, as a dock of their own.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Tab and Backtab are bell keys like any other, not focus moves.
    bool focusNextPrevChild(bool next) override;

protected:
    void changeEvent(QEvent* event) override;

private:
    QRect ValueRect(const RegisterRow& row, const std::string& value) const;
    QRect LabelRect(const RegisterRow& row) const;
    struct FontMeasures {
        int widestDigit;  // of 0 to 9 and a to f
        int lineHeight;
    };
    const FontMeasures& Measures() const;

    // The value of each row as the paints asked for show it, as DrawRegisters compares them.
    std::array<std::string, 4> askedValues_;
    // The view's font measured once, not at each slice; none till measured.
    mutable std::optional<FontMeasures> measures_;
    // Each text laid out once: every paint of a value would lay it out again.
    std::unordered_map<std::string, QStaticText> laidOut_;
};

}  // namespace vardek
