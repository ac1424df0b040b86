// A piano roll of a melody table: one bar per entry, the note index on the
// vertical axis (1 at the bottom, 30 at the top), the duration units on the
// horizontal one; rests are gaps. A playhead marks what sounds now.
#pragma once

#include <QWidget>
#include <algorithm>
#include <vector>

#include "converter/melody_analysis.h"

namespace melotab {

class CPianoRoll : public QWidget {
    Q_OBJECT
public:
    explicit CPianoRoll(QWidget* parent = nullptr);

    void SetEntries(std::vector<TableEntry> entries);
    const std::vector<TableEntry>& Entries() const { return entries; }

    // The playhead in units from the start; negative hides it.
    void SetPlayhead(double units);
    double Playhead() const { return playhead; }
    double PlayheadX() const { return UnitX(std::max(playhead, 0.0)); }

    // Where the bar of entry `index` is drawn (for tests and hit tests).
    QRectF BarRect(std::size_t index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double PixelsPerUnit() const;
    double RowHeight() const;
    double UnitX(double units) const;
    void UpdateMinimumWidth();

    std::vector<TableEntry> entries;
    std::vector<double> entryStarts;  // units from the start, by entry
    double totalUnits = 0;
    double playhead = -1;
};

}  // namespace melotab
