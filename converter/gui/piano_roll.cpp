#include "converter/gui/piano_roll.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace melotab {

namespace {

constexpr int kNoteRows = 30;    // note indices 1-30
constexpr int kLabelWidth = 30;  // pixels left of the roll for the note names
constexpr double kMinPixelsPerUnit = 4;
constexpr int kMargin = 2;

const QColor kBackground(0xFF, 0xFF, 0xFF);
const QColor kBlackKeyRow(0xEE, 0xEE, 0xF2);
const QColor kOctaveLine(0xB0, 0xB0, 0xC0);
const QColor kBar(0x2A, 0x6F, 0xD6);
const QColor kBarSounding(0xE0, 0x60, 0x10);
const QColor kPlayhead(0xD0, 0x20, 0x20);

// Note index n is MIDI key n + 59; index 1 is middle C.
bool IsBlackKeyRow(int noteIndex)
{
    static const bool kBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
    return kBlack[KeyOfNoteIndex(noteIndex) % 12];
}

}  // namespace

CPianoRoll::CPianoRoll(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPianoRoll::SetEntries(std::vector<TableEntry> newEntries)
{
    entries = std::move(newEntries);
    entryStarts.clear();
    totalUnits = 0;
    for (const TableEntry& entry : entries) {
        entryStarts.push_back(totalUnits);
        totalUnits += entry.units;
    }
    playhead = -1;
    UpdateMinimumWidth();
    update();
}

void CPianoRoll::SetPlayhead(double units)
{
    if (units == playhead)
        return;
    playhead = units;
    update();
}

// Long tables get a wider roll, which the dialog scrolls.
void CPianoRoll::UpdateMinimumWidth()
{
    setMinimumWidth(kLabelWidth + 2 * kMargin + static_cast<int>(totalUnits * kMinPixelsPerUnit));
}

double CPianoRoll::PixelsPerUnit() const
{
    const double width = std::max(1, this->width() - kLabelWidth - 2 * kMargin);
    return totalUnits > 0 ? std::max(kMinPixelsPerUnit, width / totalUnits) : kMinPixelsPerUnit;
}

double CPianoRoll::RowHeight() const
{
    return std::max(1.0, static_cast<double>(height() - 2 * kMargin) / kNoteRows);
}

double CPianoRoll::UnitX(double units) const
{
    return kLabelWidth + kMargin + units * PixelsPerUnit();
}

QRectF CPianoRoll::BarRect(std::size_t index) const
{
    const TableEntry& entry = entries.at(index);
    const double top = kMargin + (kNoteRows - entry.noteIndex) * RowHeight();
    const double left = UnitX(entryStarts[index]);
    // A pixel's gap at the end tells adjacent entries of one note apart.
    const double width = std::max(1.0, entry.units * PixelsPerUnit() - 1);
    return {left, top, width, RowHeight()};
}

void CPianoRoll::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), kBackground);
    const double rowHeight = RowHeight();
    for (int index = 1; index <= kNoteRows; ++index) {
        const double top = kMargin + (kNoteRows - index) * rowHeight;
        if (IsBlackKeyRow(index))
            painter.fillRect(QRectF(kLabelWidth, top, width() - kLabelWidth, rowHeight), kBlackKeyRow);
        if (KeyOfNoteIndex(index) % 12 == 0) {  // every C: a line under it and its name
            painter.setPen(kOctaveLine);
            painter.drawLine(QPointF(kLabelWidth, top + rowHeight), QPointF(width(), top + rowHeight));
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(
                QRectF(0, top + rowHeight - fontMetrics().height(), kLabelWidth - 2, fontMetrics().height()),
                Qt::AlignRight | Qt::AlignBottom, QString::fromStdString(NoteName(KeyOfNoteIndex(index))));
        }
    }
    painter.setPen(Qt::NoPen);
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (entries[index].noteIndex == 0)
            continue;  // a rest is a gap
        const bool sounding = playhead >= entryStarts[index] && playhead < entryStarts[index] + entries[index].units;
        painter.setBrush(sounding ? kBarSounding : kBar);
        painter.drawRect(BarRect(index));
    }
    if (playhead >= 0) {
        painter.setPen(QPen(kPlayhead, 1));
        const double x = UnitX(playhead);
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    }
}

}  // namespace melotab
