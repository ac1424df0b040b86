#include "host/gui/scope_dock.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <optional>
#include <vector>

#include "host/gui/on_screen.h"
#include "host/gui/pin_monitor.h"
#include "host/sound/tone_detector.h"

namespace vardek {

namespace {

const QColor screenColour(16, 24, 16);
const QColor gridColour(44, 64, 44);
const QColor traceColour(80, 255, 110);
const QColor labelColour(150, 190, 150);
constexpr int divisions = 10;
constexpr int traceWidth = 2;  // pixels

std::size_t SamplesIn(int milliseconds) {
    return static_cast<std::size_t>(milliseconds) * static_cast<std::size_t>(toneSampleRate) / 1000;
}

QString PerDivision(int spanMilliseconds) {
    return QString::number(spanMilliseconds / static_cast<double>(divisions)) + QStringLiteral(" ms/div");
}

}  // namespace

std::size_t TriggeredWindowStart(const std::deque<std::uint8_t>& history, std::size_t window) {
    if (history.size() <= window) return 0;
    for (std::size_t start = history.size() - window; start > 0; --start) {
        if (IsHighSample(history[start]) && !IsHighSample(history[start - 1])) return start;
    }
    return history.size() - window;
}

ScopeTrace::ScopeTrace(const PinMonitor& monitor, QWidget* parent)
    : QWidget(parent),
      monitor_(monitor),
      pinName_(QStringLiteral("P1.2")),
      perDivision_(PerDivision(spanMilliseconds())) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 80);
    setToolTip(QStringLiteral("The speaker pin P1.2; the wheel zooms"));
}

void ScopeTrace::setSpanIndex(std::size_t index) {
    index = std::min(index, spans.size() - 1);
    if (index == spanIndex_) return;
    spanIndex_ = index;
    perDivision_.setText(PerDivision(spanMilliseconds()));
    update();
    emit spanChanged(index);
}

void ScopeTrace::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) return;
    const auto index = static_cast<std::ptrdiff_t>(spanIndex_) - steps;
    setSpanIndex(static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(index, 0, std::ssize(spans) - 1)));
    event->accept();
}

QRect ScopeTrace::TraceArea() const { return rect().adjusted(4, 4, -4, -4); }

void ScopeTrace::Follow() {
    if (TraceStrokes(TraceArea()) != paintedStrokes_) update();
}

void ScopeTrace::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), screenColour);
    const QRect area = TraceArea();
    PaintGrid(painter, area);
    paintedStrokes_ = TraceStrokes(area);
    for (const QRect& stroke : paintedStrokes_) painter.fillRect(stroke, traceColour);
    painter.setPen(labelColour);
    const QRect labels = area.adjusted(4, 2, -4, -2);
    painter.drawStaticText(labels.topLeft(), pinName_);
    const QSizeF perDivisionSize = perDivision_.size();
    painter.drawStaticText(
        QPointF(labels.right() + 1 - perDivisionSize.width(), labels.bottom() + 1 - perDivisionSize.height()),
        perDivision_);
}

void ScopeTrace::PaintGrid(QPainter& painter, const QRect& area) const {
    painter.setPen(gridColour);
    for (int i = 0; i <= divisions; ++i) {
        const int x = area.left() + i * area.width() / divisions;
        painter.drawLine(x, area.top(), x, area.bottom());
    }
    painter.drawLine(area.left(), area.center().y(), area.right(), area.center().y());
}

// The trace as steps, one pixel column at a time: a column whose samples
// are all at one level continues that level's line; one that holds both
// levels is an edge, a vertical line. The lines are filled rectangles,
// which the raster engine draws far faster than stroked lines, however many
// edges the window holds.
std::vector<QRect> ScopeTrace::TraceStrokes(const QRect& area) const {
    std::vector<QRect> strokes;
    const std::deque<std::uint8_t>& history = monitor_.History();
    if (history.empty() || area.width() <= 0) return strokes;
    const std::size_t window = SamplesIn(spanMilliseconds());
    const std::size_t start = TriggeredWindowStart(history, window);
    const std::size_t end = std::min(history.size(), start + window);
    const auto columns = static_cast<std::size_t>(area.width());
    const int highY = area.top() + area.height() / 4;
    const int lowY = area.top() + area.height() * 3 / 4;
    const auto levelY = [&](bool high) { return high ? highY : lowY; };

    std::optional<bool> runLevel;  // the level of the line being drawn
    int runStart = area.left();
    const auto endRun = [&](int x) {
        if (runLevel) strokes.emplace_back(runStart, levelY(*runLevel), x - runStart + traceWidth, traceWidth);
    };
    for (std::size_t column = 0; column < columns; ++column) {
        const std::size_t first = start + column * window / columns;
        if (first >= end) break;
        const std::size_t last = std::max(first + 1, std::min(end, start + (column + 1) * window / columns));
        const bool anyHigh = std::any_of(history.begin() + first, history.begin() + last, IsHighSample);
        const bool allHigh = std::all_of(history.begin() + first, history.begin() + last, IsHighSample);
        const int x = area.left() + static_cast<int>(column);
        if (anyHigh != allHigh || (runLevel && *runLevel != IsHighSample(history[first]))) {
            endRun(x);
            strokes.emplace_back(x, highY, traceWidth, lowY - highY + traceWidth);
            runStart = x;
        }
        runLevel = anyHigh == allHigh ? allHigh : IsHighSample(history[last - 1]);
    }
    endRun(area.left() + static_cast<int>(columns) - traceWidth);
    return strokes;
}

ScopeDock::ScopeDock(const PinMonitor& monitor, QWidget* parent)
    : QDockWidget(QStringLiteral("Scope"), parent), monitor_(monitor) {
    setObjectName(QStringLiteral("scopeDock"));
    auto* body = new QWidget(this);
    trace_ = new ScopeTrace(monitor, body);

    readout_ = new QLabel(body);
    QFont large = readout_->font();
    large.setPointSizeF(large.pointSizeF() * 1.5);
    large.setBold(true);
    readout_->setFont(large);
    // Of a fixed size, so that a new tone redraws the label alone and does
    // not lay out the window again.
    const QFontMetrics metrics(large);
    readout_->setFixedSize(metrics.horizontalAdvance(QStringLiteral("A#4 1386.0 Hz -50 ct")) + 8, metrics.height() + 4);
    readout_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Opaque, so that a new tone repaints the label alone, not the dock and
    // the window behind it.
    readout_->setAutoFillBackground(true);

    span_ = new QComboBox(body);
    for (const int milliseconds : ScopeTrace::spans)
        span_->addItem(QString::number(milliseconds) + QStringLiteral(" ms"));
    span_->setCurrentIndex(static_cast<int>(trace_->spanIndex()));
    span_->setToolTip(QStringLiteral("How much time the trace shows"));
    connect(span_, &QComboBox::currentIndexChanged, trace_,
            [this](int index) { trace_->setSpanIndex(static_cast<std::size_t>(std::max(index, 0))); });
    connect(trace_, &ScopeTrace::spanChanged, span_,
            [this](std::size_t index) { span_->setCurrentIndex(static_cast<int>(index)); });

    auto* side = new QVBoxLayout;
    side->addWidget(readout_);
    side->addWidget(span_);
    side->addStretch();
    auto* layout = new QHBoxLayout(body);
    layout->addWidget(trace_, 1);
    layout->addLayout(side);
    setWidget(body);

    connect(&monitor, &PinMonitor::updated, this, &ScopeDock::Refresh);
    WhenShown(*body, *window(), [this] { Refresh(); });
    readout_->setText(readout());
}

QString ScopeDock::readout() const {
    const auto sounding = monitor_.Sounding();
    return sounding ? QString::fromStdString(ToneReadout(sounding->frequency)) : QStringLiteral("silence");
}

// Out of sight, the dock does nothing until it comes into sight again.
void ScopeDock::Refresh() {
    if (!OnScreen(*trace_)) return;
    if (const QString text = readout(); text != readout_->text()) readout_->setText(text);
    trace_->Follow();
}

}  // namespace vardek
