#include "host/gui/notes_dock.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "host/gui/pin_monitor.h"

namespace vardek {

namespace {

const QColor whiteKeyRow(250, 250, 246);
const QColor blackKeyRow(232, 233, 228);
const QColor octaveLine(190, 190, 185);
const QColor secondLine(215, 215, 210);
const QColor stripColour(60, 62, 66);
const QColor stripText(235, 235, 235);
const QColor barColour(52, 110, 200);
const QColor soundingColour(235, 130, 30);
const QColor nowLine(235, 130, 30, 120);
const QColor hintText(140, 140, 140);

// Keep the newest moment this far from the right edge while scrolling.
constexpr double scrollLead = 0.1;  // of the visible time

bool IsBlackKey(int key) { return NoteName(key).find('#') != std::string::npos; }

int KeyOf(double frequency) { return NearestNoteTo(frequency).key; }

}  // namespace

PianoRoll::PianoRoll(const PinMonitor& monitor, QWidget* parent) : QWidget(parent), monitor_(monitor) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 100);
}

PianoRoll::KeyRange PianoRoll::Keys() const {
    std::vector<int> keys;
    for (const HeardTone& tone : monitor_.RollTones()) keys.push_back(KeyOf(tone.frequency));
    if (const auto sounding = monitor_.Sounding(); sounding && sounding->end() > monitor_.RollStart()) {
        keys.push_back(KeyOf(sounding->frequency));
    }
    if (keys.empty()) return {60, 84};
    const auto [lowest, highest] = std::minmax_element(keys.begin(), keys.end());
    KeyRange range{*lowest - 1, *highest + 1};
    const int missing = fewestKeys - (range.highest - range.lowest + 1);
    if (missing > 0) {
        range.lowest -= missing / 2;
        range.highest += missing - missing / 2;
    }
    return range;
}

double PianoRoll::Elapsed() const { return std::max(0.0, monitor_.Now() - monitor_.RollStart()); }

double PianoRoll::VisibleSeconds() const { return std::max(1, width() - keyStripWidth) / pixelsPerSecond; }

double PianoRoll::ViewStart() const {
    const double visible = VisibleSeconds();
    return std::max(0.0, Elapsed() - (1 - scrollLead) * visible);
}

double PianoRoll::X(double secondsSinceRollStart) const {
    return keyStripWidth + (secondsSinceRollStart - ViewStart()) * pixelsPerSecond;
}

double PianoRoll::RowHeight(const KeyRange& keys) const {
    return height() / static_cast<double>(keys.highest - keys.lowest + 1);
}

QRectF PianoRoll::BarRect(double start, double end, int key, const KeyRange& keys) const {
    const double row = RowHeight(keys);
    const double top = (keys.highest - key) * row;
    const double left = std::max(X(start - monitor_.RollStart()), static_cast<double>(keyStripWidth));
    const double right = X(end - monitor_.RollStart());
    return QRectF(QPointF(left, top + 1), QPointF(std::max(right, left + 1), top + row - 1));
}

void PianoRoll::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const KeyRange keys = Keys();
    PaintRows(painter, keys);
    PaintTimeGrid(painter);
    PaintBars(painter, keys);
    if (monitor_.RollTones().empty() && !monitor_.Sounding()) {
        painter.setPen(hintText);
        painter.drawText(rect().adjusted(keyStripWidth, 0, 0, 0), Qt::AlignCenter,
                         QStringLiteral("No tones since the last press"));
    }
}

// One row per key, shaded like the keyboard, named in the strip on the left
// where there is room (C always).
void PianoRoll::PaintRows(QPainter& painter, const KeyRange& keys) const {
    const double row = RowHeight(keys);
    const bool roomForAll = row >= painter.fontMetrics().height() * 0.8;
    painter.fillRect(0, 0, keyStripWidth, height(), stripColour);
    for (int key = keys.lowest; key <= keys.highest; ++key) {
        const QRectF band(keyStripWidth, (keys.highest - key) * row, width() - keyStripWidth, row);
        painter.fillRect(band, IsBlackKey(key) ? blackKeyRow : whiteKeyRow);
        const bool isC = NoteName(key).front() == 'C' && !IsBlackKey(key);
        if (isC) {
            painter.setPen(octaveLine);
            painter.drawLine(band.bottomLeft(), band.bottomRight());
        }
        if (isC || (roomForAll && !IsBlackKey(key))) {
            painter.setPen(stripText);
            painter.drawText(QRectF(2, band.top(), keyStripWidth - 6, row), Qt::AlignRight | Qt::AlignVCenter,
                             QString::fromStdString(NoteName(key)));
        }
    }
}

// A line for every second of the roll, labelled at the bottom.
void PianoRoll::PaintTimeGrid(QPainter& painter) const {
    const double first = std::ceil(ViewStart());
    const double last = ViewStart() + VisibleSeconds();
    for (double second = first; second <= last; ++second) {
        const double x = X(second);
        painter.setPen(secondLine);
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
        painter.setPen(hintText);
        painter.drawText(QPointF(x + 3, height() - 3), QString::number(second, 'f', 0) + QStringLiteral(" s"));
    }
}

void PianoRoll::PaintBars(QPainter& painter, const KeyRange& keys) const {
    painter.setPen(Qt::NoPen);
    painter.setBrush(barColour);
    for (const HeardTone& tone : monitor_.RollTones()) {
        if (tone.end() - monitor_.RollStart() < ViewStart()) continue;
        painter.drawRect(BarRect(tone.start, tone.end(), KeyOf(tone.frequency), keys));
    }
    if (const auto sounding = monitor_.Sounding(); sounding && sounding->end() > monitor_.RollStart()) {
        painter.setBrush(soundingColour);
        painter.drawRect(BarRect(sounding->start, monitor_.Now(), KeyOf(sounding->frequency), keys));
    }
    painter.setPen(nowLine);
    const double now = X(Elapsed());
    painter.drawLine(QPointF(now, 0), QPointF(now, height()));
}

NotesDock::NotesDock(const PinMonitor& monitor, QWidget* parent)
    : QDockWidget(QStringLiteral("Notes"), parent), roll_(new PianoRoll(monitor, this)) {
    setObjectName(QStringLiteral("notesDock"));
    setWidget(roll_);
    connect(&monitor, &PinMonitor::updated, roll_, qOverload<>(&QWidget::update));
}

}  // namespace vardek
