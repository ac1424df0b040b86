// The Pins dock: the AT89C2051's fifteen I/O pins as the world outside the
// chip sees them, each with its alternate function, its latch, what drives
// it from outside, and the level the firmware reads ("floating" where
// nothing holds it). A click on a pin's drive drives it from outside: none,
// then 0, then 1, then none again; P1.0 and P1.1 also take a level in volts,
// typed or dragged. The designed machine has no such pins.
#pragma once

#include <array>
#include <optional>

#include "host/gui/debug_panes.h"

class QLabel;
class QLineEdit;
class QSlider;

namespace vardek {

class PinsPane : public DebugPane {
    Q_OBJECT
public:
    enum Column { pinColumn, functionColumn, latchColumn, driveColumn, readsColumn, voltsColumn };

    explicit PinsPane(LiveDebugSession& session, QWidget* parent = nullptr);
    void Refresh(bool stopped) override;
    // Room for every column whole.
    QSize sizeHint() const override;

    // The next outside drive of the pin in `row`: none, 0, 1, none again;
    // a pin held at a level in volts is let go.
    void ToggleDrive(int row);
    // A level typed for AIN0 (index 0, P1.0) or AIN1 (1, P1.1): false, and
    // a message saying why, unless it is 0.00 to 5.00 V.
    bool SetVolts(unsigned index, const QString& typed);

    QTableWidget& table() { return *table_; }
    QLabel& designedNote() { return *designedNote_; }
    QLineEdit& voltsTyped(unsigned index) { return *voltsTyped_[index]; }
    QSlider& voltsDragged(unsigned index) { return *voltsDragged_[index]; }

private:
    QWidget* VoltsEditor(unsigned index);
    void ShowVolts(unsigned index, std::optional<double> volts);

    QLabel* designedNote_;
    QTableWidget* table_;
    std::array<QLineEdit*, 2> voltsTyped_{};
    std::array<QSlider*, 2> voltsDragged_{};
};

}  // namespace vardek
