// The Scope dock: the speaker pin P1.2 as a logic trace over the last 5 to
// 200 ms, started at a rising edge so that a steady tone stands still, and
// beside it the tone now sounding ("E5 659.3 Hz +2 ct") or "silence".
#pragma once

#include <QDockWidget>
#include <QStaticText>
#include <QWidget>
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

class QComboBox;
class QLabel;

namespace vardek {

class PinMonitor;

// Where a trace of `window` samples starts in `history`: at the latest rising
// edge that leaves a whole window after it, else (no such edge) so that it
// ends with the history.
std::size_t TriggeredWindowStart(const std::deque<std::uint8_t>& history, std::size_t window);

class ScopeTrace : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array<int, 6> spans = {5, 10, 20, 50, 100, 200};  // milliseconds shown

    explicit ScopeTrace(const PinMonitor& monitor, QWidget* parent = nullptr);
    int spanMilliseconds() const { return spans[spanIndex_]; }
    std::size_t spanIndex() const { return spanIndex_; }
    void setSpanIndex(std::size_t index);
    QSize sizeHint() const override { return {360, 120}; }
    // The monitor took new slices: the trace is drawn again only when it
    // would look other than it does.
    void Follow();

signals:
    void spanChanged(std::size_t index);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The wheel zooms: up shows less time, down more.
    void wheelEvent(QWheelEvent* event) override;

private:
    QRect TraceArea() const;
    void PaintGrid(QPainter& painter, const QRect& area) const;
    std::vector<QRect> TraceStrokes(const QRect& area) const;

    const PinMonitor& monitor_;
    std::size_t spanIndex_ = 2;  // 20 ms
    std::vector<QRect> paintedStrokes_;  // the trace as the last paint drew it
    // Laid out once, not at each of up to fifty paints a second.
    QStaticText pinName_;
    QStaticText perDivision_;
};

class ScopeDock : public QDockWidget {
    Q_OBJECT
public:
    explicit ScopeDock(const PinMonitor& monitor, QWidget* parent = nullptr);
    // "silence", or the tone sounding now.
    QString readout() const;

private:
    void Refresh();

    const PinMonitor& monitor_;
    ScopeTrace* trace_ = nullptr;
    QLabel* readout_ = nullptr;
    QComboBox* span_ = nullptr;
};

}  // namespace vardek
