#include "host/gui/notes_dock.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "host/gui/on_screen.h"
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
// The sounding colour, lighter, opaque: a line of a colour that lets the
// rows through would be blended pixel by pixel, which costs the raster
// engine a pool of threads each paint.
const QColor nowLine(243, 194, 144);
const QColor hintText(140, 140, 140);

// Keep the newest moment this far from the right edge while scrolling.
constexpr double scrollLead = 0.1;  // of the visible time

bool IsBlackKey(int key) { return NoteName(key).find('#') != std::string::npos; }

int KeyOf(double frequency) { return NearestNoteTo(frequency).key; }

}  // namespace

PianoRoll::PianoRoll(const PinMonitor& monitor, QWidget* parent)
    : QWidget(parent), monitor_(monitor), hint_(QStringLiteral("No tones since the last press")) {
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
        const QRectF room = rect().adjusted(keyStripWidth, 0, 0, 0);
        const QSizeF size = hint_.size();
        painter.drawStaticText(QPointF(room.center().x() - size.width() / 2, room.center().y() - size.height() / 2),
                               hint_);
    }
}

// The lines are filled rectangles a pixel wide, and every text is laid out
// once: the raster engine draws these far faster, fifty times a second.

// One row per key, shaded like the keyboard, named in the strip on the left.
void PianoRoll::PaintRows(QPainter& painter, const KeyRange& keys) {
    const double row = RowHeight(keys);
    painter.drawPixmap(0, 0, KeyStrip(keys));
    for (int key = keys.lowest; key <= keys.highest; ++key) {
        const QRectF band(keyStripWidth, (keys.highest - key) * row, width() - keyStripWidth, row);
        painter.fillRect(band, IsBlackKey(key) ? blackKeyRow : whiteKeyRow);
        if (NoteName(key).front() == 'C' && !IsBlackKey(key))
            painter.fillRect(QRectF(band.left(), band.bottom(), band.width(), 1), octaveLine);
    }
}

// The strip for this range of keys at this height, each white key named
// where there is room (C always).
const QPixmap& PianoRoll::KeyStrip(const KeyRange& keys) {
    const QSize size(keyStripWidth, height());
    if (keyStripKeys_ == keys && keyStrip_.deviceIndependentSize().toSize() == size) return keyStrip_;
    keyStrip_ = QPixmap(size * devicePixelRatioF());
    keyStrip_.setDevicePixelRatio(devicePixelRatioF());
    keyStrip_.fill(stripColour);
    keyStripKeys_ = keys;
    QPainter painter(&keyStrip_);
    painter.setFont(font());
    painter.setPen(stripText);
    const double row = RowHeight(keys);
    const bool roomForAll = row >= painter.fontMetrics().height() * 0.8;
    for (int key = keys.lowest; key <= keys.highest; ++key) {
        const bool isC = NoteName(key).front() == 'C' && !IsBlackKey(key);
        if (!isC && !(roomForAll && !IsBlackKey(key))) continue;
        painter.drawText(QRectF(2, (keys.highest - key) * row, keyStripWidth - 6, row), Qt::AlignRight | Qt::AlignVCenter,
                         QString::fromStdString(NoteName(key)));
    }
    return keyStrip_;
}

// A line for every second of the roll, labelled at the bottom.
void PianoRoll::PaintTimeGrid(QPainter& painter) {
    constexpr std::size_t mostLabelsKept = 64;
    if (secondLabels_.size() > mostLabelsKept) secondLabels_.clear();
    const double first = std::ceil(ViewStart());
    const double last = ViewStart() + VisibleSeconds();
    const double labelTop = height() - 3 - painter.fontMetrics().ascent();
    painter.setPen(hintText);
    for (double second = first; second <= last; ++second) {
        const double x = X(second);
        painter.fillRect(QRectF(x, 0, 1, height()), secondLine);
        auto label = secondLabels_.find(static_cast<int>(second));
        if (label == secondLabels_.end()) {
            const QString text = QString::number(second, 'f', 0) + QStringLiteral(" s");
            label = secondLabels_.emplace(static_cast<int>(second), QStaticText(text)).first;
        }
        painter.drawStaticText(QPointF(x + 3, labelTop), label->second);
    }
}

void PianoRoll::PaintBars(QPainter& painter, const KeyRange& keys) const {
    for (const HeardTone& tone : monitor_.RollTones()) {
        if (tone.end() - monitor_.RollStart() < ViewStart()) continue;
        painter.fillRect(BarRect(tone.start, tone.end(), KeyOf(tone.frequency), keys), barColour);
    }
    if (const auto sounding = monitor_.Sounding(); sounding && sounding->end() > monitor_.RollStart()) {
        painter.fillRect(BarRect(sounding->start, monitor_.Now(), KeyOf(sounding->frequency), keys), soundingColour);
    }
    painter.fillRect(QRectF(X(Elapsed()), 0, 1, height()), nowLine);
}

NotesDock::NotesDock(const PinMonitor& monitor, QWidget* parent)
    : QDockWidget(QStringLiteral("Notes"), parent), roll_(new PianoRoll(monitor, this)) {
    setObjectName(QStringLiteral("notesDock"));
    setWidget(roll_);
    // Out of sight, the roll is not drawn; back in sight it is, as it is now.
    connect(&monitor, &PinMonitor::updated, roll_, [this] {
        if (OnScreen(*roll_)) roll_->update();
    });
    WhenShown(*roll_, *window(), [this] { roll_->update(); });
}

}  // namespace vardek
