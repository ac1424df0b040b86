// What the debug panes' tables share: the table itself, the column a pane
// lays out, and cells that are set from what the pane shows each refresh,
// drawn again only where they differ from what they show already.
#pragma once

#include <QBrush>
#include <QFont>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>
#include <vector>

class QTableWidget;
class QVBoxLayout;
class QWidget;

namespace vardek {

QFont FixedFont();
QVBoxLayout* PlainColumn(QWidget* owner);
// Rows selected whole, in the fixed font, no row numbers.
QTableWidget* Table(const QStringList& headers, QWidget* parent);

// What a table cell shows.
struct Cell {
    QString text;
    QString tip;
    QBrush background;  // none: the table's own
    bool editable = false;
    std::optional<Qt::CheckState> check;  // a box to tick, and nothing else
};

Cell TextCell(const QString& text, const QString& tip = {});

// Reuses the cell's item; false when it showed all of `cell` already.
bool SetCell(QTableWidget& table, int row, int column, const Cell& cell);

// A row of read-only cells with one tooltip; false when it showed them already.
bool FillRow(QTableWidget& table, int row, const std::vector<QString>& cells, const QString& tip = {});

// Rows added or taken away; true when there are others than before.
bool SetRowCount(QTableWidget& table, std::size_t rows);

}  // namespace vardek
