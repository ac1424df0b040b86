// The Logic dock: a logic analyzer on the port pins P1.0-P1.7 and
// P3.0-P3.7, drawn from the machine's own record of their changes (not from
// the sound samples), its times the machine clock in seconds since the
// machine started. Hidden at start-up; the pins are recorded only while it
// is open, and the history starts afresh with each reset and image. While the firmware runs the view
// follows the newest time; a drag or the scroll bar moves back through the
// history and stops following until Follow (or End). The wheel and the +/-
// buttons zoom from 1 µs to 10 s a division; a click places cursor A, a
// right click (or shift-click) B; a trigger, an edge on a chosen pin,
// freezes the view centred on the edge. The pins shown and their order are
// the user's, kept with the window's settings.
#pragma once

#include <QObject>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/logic/logic_history.h"
#include "host/run/machine_setup.h"

class QComboBox;
class QDockWidget;
class QLabel;
class QListWidget;
class QMainWindow;
class QMenu;
class QPushButton;
class QScrollBar;
class QToolButton;

namespace vardek {

class ElidedLabel;
class MachineRun;

// "250.000 µs", "1.500 ms", "2.000 s": three decimals in the unit that
// leaves one to three digits before the point.
QString SpanText(double seconds);
// "12.345678 s": a time on the history's clock, to the microsecond.
QString TimeText(double seconds);
// "4.000 kHz", "523.25 Hz".
QString FrequencyText(double hertz);
// "P1.2 speaker", "P3.0 RXD": pin k of the history (P1.k, then P3.(k - 8))
// with what it does on the board; the designed machine's pins have no
// functions of the part's (serial, comparator, interrupts, counters).
QString LogicPinName(unsigned pin, const MachineSetup& setup);

// The traces: one row per pin shown, time running to the right.
class LogicTrace : public QWidget {
    Q_OBJECT
public:
    // Seconds per division, 1 µs to 10 s.
    static constexpr std::array<double, 22> scales = {1e-6, 2e-6, 5e-6, 1e-5, 2e-5, 5e-5, 1e-4, 2e-4,
                                                      5e-4, 1e-3, 2e-3, 5e-3, 1e-2, 2e-2, 5e-2, 0.1,
                                                      0.2,  0.5,  1,    2,    5,    10};
    static constexpr int divisions = 10;

    LogicTrace(const LogicHistory& history, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {420, 300}; }

    void SetPins(std::vector<unsigned> pins, const MachineSetup& setup);
    const std::vector<unsigned>& pins() const { return pins_; }
    std::size_t scaleIndex() const { return scaleIndex_; }
    void SetScaleIndex(std::size_t index);
    // Clocks across the trace.
    double Span() const;
    double Right() const { return right_; }
    // The newest time there is: the view follows it while following.
    void SetNow(std::uint64_t now);
    std::uint64_t now() const { return now_; }
    bool following() const { return following_; }
    void Follow();
    // Stops following, `clock` in the middle (a trigger's edge, marked).
    void FreezeAt(std::uint64_t clock, bool marked);
    // Stops following, the right edge at `right`.
    void ShowUpTo(double right);
    std::optional<std::uint64_t> cursorA() const { return cursorA_; }
    std::optional<std::uint64_t> cursorB() const { return cursorB_; }
    // The edge the last trigger froze the view on.
    std::optional<std::uint64_t> mark() const { return mark_; }
    void SetCursors(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b);
    // Forgets cursors and mark, following again: the history began afresh.
    void Restarted();
    // The clock under x, as the trace draws it.
    double ClockAt(int x) const;

signals:
    void viewChanged();
    void cursorsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRect TraceArea() const;
    int XOf(double clock) const;
    double SecondsAt(double clock) const;
    std::uint64_t CursorClock(int x, int y) const;
    void PaintGrid(QPainter& painter, const QRect& area) const;
    void PaintPins(QPainter& painter, const QRect& area) const;
    void PaintMarks(QPainter& painter, const QRect& area) const;
    void ZoomAround(std::size_t index, double anchorClock, int anchorX);

    const LogicHistory& history_;
    std::vector<unsigned> pins_;
    std::vector<QString> names_;
    std::size_t scaleIndex_ = 9;  // 1 ms a division
    double right_ = 0;            // the clock at the right edge
    std::uint64_t now_ = 0;
    bool following_ = true;
    std::optional<std::uint64_t> cursorA_;
    std::optional<std::uint64_t> cursorB_;
    std::optional<std::uint64_t> mark_;  // the trigger's edge
    std::optional<QPoint> pressedAt_;
    double pressedRight_ = 0;
    bool dragging_ = false;
};

class LogicDock : public QObject {
    Q_OBJECT
public:
    static constexpr int pollMilliseconds = 33;  // about 30 views a second

    LogicDock(QMainWindow& frame, QMenu& viewMenu, MachineRun& run);
    // The record is left with the window.
    ~LogicDock() override;

    // The machine started afresh (an image, a reset, another setup): the
    // history begins again from here.
    void MachineStarted();
    // The pins' names after the bell moved to another pin; the history goes on.
    void NamePins();
    // Takes the changes noted since the last poll; the timer calls it.
    void Poll();

    // Waits for `kind` on `pin`, from now on.
    void Arm(unsigned pin, Edge kind);
    // Moves the pin selected in the list up (-1) or down (1).
    void MovePin(int by);
    bool armed() const { return armed_.has_value(); }

    QDockWidget& dock() { return *dock_; }
    LogicTrace& trace() { return *trace_; }
    const LogicHistory& history() const { return history_; }
    QListWidget& pinList() { return *pinList_; }
    QString scaleText() const;
    QString statusText() const;
    QString cursorText() const;

private:
    QWidget* MakeToolRow();
    QWidget* MakeTriggerRow();
    QWidget* MakePinList();
    void StartRecording();
    void StopRecording();
    void Restart();
    void CheckTrigger();
    void ShowScale();
    void ShowViewState();
    void SetStatus(const QString& text);
    void ShowCursors();
    void ShowScrollBar();
    void ScrollTo(int value);
    void PinsChosen();
    void RestoreSettings();
    void StoreSettings();
    std::vector<unsigned> ChosenPins() const;

    MachineRun& run_;
    QDockWidget* dock_;
    LogicHistory history_;
    LogicTrace* trace_ = nullptr;
    QScrollBar* scroll_ = nullptr;
    QLabel* scale_ = nullptr;
    ElidedLabel* status_ = nullptr;
    ElidedLabel* cursors_ = nullptr;
    QString statusText_;
    QString cursorText_;
    QToolButton* follow_ = nullptr;
    QComboBox* triggerPin_ = nullptr;
    QComboBox* triggerEdge_ = nullptr;
    QPushButton* arm_ = nullptr;
    QListWidget* pinList_ = nullptr;
    QTimer poll_;
    bool recording_ = false;
    std::uint64_t next_ = 0;    // the first change of the record not yet taken
    std::uint64_t starts_ = 0;  // the run's starts when the history began
    struct Trigger {
        unsigned pin;
        Edge kind;
        std::uint64_t after;  // searched up to here
    };
    std::optional<Trigger> armed_;
    bool triggered_ = false;  // the view stands where the last trigger froze it
    bool restoring_ = false;
    std::size_t storedScale_ = 0;  // the zoom as the settings have it
};

}  // namespace vardek
