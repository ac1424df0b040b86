#include "host/gui/table_cells.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vardek {

QFont FixedFont() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

QVBoxLayout* PlainColumn(QWidget* owner) {
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    return column;
}

QTableWidget* Table(const QStringList& headers, QWidget* parent) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setFont(FixedFont());
    table->setWordWrap(false);
    table->verticalHeader()->setDefaultSectionSize(QFontMetrics(FixedFont()).height() + 4);
    return table;
}

Cell TextCell(const QString& text, const QString& tip) {
    Cell cell;
    cell.text = text;
    cell.tip = tip;
    return cell;
}

namespace {

Qt::ItemFlags FlagsOf(const Cell& cell) {
    if (cell.check) return Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Qt::ItemFlags flags = QTableWidgetItem().flags();
    return cell.editable ? flags | Qt::ItemIsEditable : flags & ~Qt::ItemIsEditable;
}

}  // namespace

bool SetCell(QTableWidget& table, int row, int column, const Cell& cell) {
    QTableWidgetItem* item = table.item(row, column);
    const bool created = item == nullptr;
    if (created) table.setItem(row, column, item = new QTableWidgetItem);
    bool changed = created;
    const auto set = [&changed](bool differs, auto&& apply) {
        if (!differs) return;
        apply();
        changed = true;
    };
    set(item->flags() != FlagsOf(cell), [&] { item->setFlags(FlagsOf(cell)); });
    set(item->text() != cell.text, [&] { item->setText(cell.text); });
    set(item->toolTip() != cell.tip, [&] { item->setToolTip(cell.tip); });
    set(item->background() != cell.background, [&] { item->setBackground(cell.background); });
    set(cell.check && item->checkState() != *cell.check, [&] { item->setCheckState(*cell.check); });
    return changed;
}

bool FillRow(QTableWidget& table, int row, const std::vector<QString>& cells, const QString& tip) {
    bool changed = false;
    for (std::size_t column = 0; column < cells.size(); ++column)
        changed = SetCell(table, row, static_cast<int>(column), TextCell(cells[column], tip)) || changed;
    return changed;
}

bool SetRowCount(QTableWidget& table, std::size_t rows) {
    if (table.rowCount() == static_cast<int>(rows)) return false;
    table.setRowCount(static_cast<int>(rows));
    return true;
}

}  // namespace vardek
