#include "host/gui/profile_dock.h"

#include <QAction>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/instruction_counts.h"
#include "core/machine_state.h"
#include "host/debugger/debugger.h"
#include "host/debugger/profile_file.h"

namespace vardek {

namespace {

// A person reads a profile: two views a second are enough.
constexpr int refreshMs = 500;

QString Grouped(std::uint64_t value) { return QLocale(QLocale::English).toString(static_cast<qulonglong>(value)); }

QTableWidgetItem* NumberItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QString Share(std::uint64_t time, std::uint64_t total) {
    return QString::number(total == 0 ? 0 : 100.0 * static_cast<double>(time) / static_cast<double>(total), 'f', 1);
}

}  // namespace

ProfileDock::ProfileDock(QMainWindow& frame, QMenu& viewMenu, const Debugger& debugger)
    : QObject(&frame),
      dock_(new QDockWidget(tr("Profile"), &frame)),
      note_(new QLabel),
      views_(new QTabBar),
      table_(new QTableWidget(0, 0)),
      debugger_(debugger) {
    dock_->setObjectName(QStringLiteral("profileDock"));
    auto* pane = new QWidget(dock_);
    auto* layout = new QVBoxLayout(pane);
    note_->setWordWrap(true);
    layout->addWidget(note_);
    views_->setObjectName(QStringLiteral("profileView"));
    views_->addTab(tr("Functions"));
    views_->addTab(tr("Lines"));
    views_->setToolTip(tr("The time per C function, or per C line"));
    views_->setExpanding(false);
    layout->addWidget(views_);
    table_->verticalHeader()->hide();
    // Room for a handful of rows when the dock first shares its side.
    table_->setMinimumHeight(table_->verticalHeader()->defaultSectionSize() * 8);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_, 1);
    dock_->setWidget(pane);
    frame.addDockWidget(Qt::RightDockWidgetArea, dock_);
    dock_->hide();
    QAction* item = dock_->toggleViewAction();
    item->setText(tr("&Profile"));
    item->setStatusTip(tr("Show or hide where the firmware's time goes, per C function or line"));
    viewMenu.addAction(item);
    refresh_.setInterval(refreshMs);
    connect(&refresh_, &QTimer::timeout, this, &ProfileDock::Refresh);
    connect(views_, &QTabBar::currentChanged, this, &ProfileDock::Refresh);
    connect(dock_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!visible) return refresh_.stop();
        if (!joinedCounting_) {
            JoinCounting();
            joinedCounting_ = true;
        }
        Refresh();
        refresh_.start();
    });
}

ProfileDock::~ProfileDock() {
    if (joinedCounting_) LeaveCounting();
}

void ProfileDock::ImageStarted() { Refresh(); }

void ProfileDock::ShowView(View view) { views_->setCurrentIndex(view == View::Lines ? 1 : 0); }

void ProfileDock::Refresh() {
    const debug_info::DebugInfo* info = debugger_.DebugInfo();
    if (info == nullptr || !Counting()) {
        table_->setRowCount(0);
        note_->setText(info == nullptr ? tr("No debug file beside the image: the profile needs SDCC's .cdb to name "
                                            "the functions.")
                                       : tr("Counting starts when this dock is shown."));
        return;
    }
    const Profile profile = ProfileOf(*info, Counts(), machine.model, machine.code);
    const QString unit = machine.model == MachineModel::At89c2051 ? tr("machine cycles") : tr("steps");
    note_->setText(
        tr("%1 %2 counted (since counting began, afresh with each image)").arg(Grouped(profile.total), unit));
    if (views_->currentIndex() == 1) {
        ShowRows({tr("Line"), tr("Function"), tr("Self"), tr("%"), tr("With callees"), tr("Ran")}, 2,
                 LineRows(profile));
    } else {
        ShowRows({tr("Function"), tr("Self"), tr("%"), tr("With callees"), tr("Calls")}, 1, FunctionRows(profile));
    }
}

std::vector<QStringList> ProfileDock::FunctionRows(const Profile& profile) const {
    std::vector<QStringList> rows;
    for (const FunctionProfile& function : profile.functions)
        rows.push_back({QString::fromStdString(function.name), Grouped(function.self),
                        Share(function.self, profile.total), Grouped(function.withCallees), Grouped(function.calls)});
    return rows;
}

std::vector<QStringList> ProfileDock::LineRows(const Profile& profile) const {
    std::vector<QStringList> rows;
    for (const LineProfile& line : profile.lines)
        rows.push_back({QStringLiteral("%1:%2").arg(QString::fromStdString(line.file)).arg(line.line),
                        QString::fromStdString(line.function), Grouped(line.self), Share(line.self, profile.total),
                        Grouped(line.withCallees), Grouped(line.runs)});
    return rows;
}

// Only the cells that changed are set, so that a selection and the view's
// place stay while the numbers move.
void ProfileDock::ShowRows(const QStringList& headers, int names, const std::vector<QStringList>& rows) {
    const bool newView = table_->columnCount() != headers.size() || table_->horizontalHeaderItem(0) == nullptr ||
                         table_->horizontalHeaderItem(0)->text() != headers.front();
    if (newView) {
        table_->clear();
        table_->setColumnCount(static_cast<int>(headers.size()));
        table_->setHorizontalHeaderLabels(headers);
    }
    const bool newRows = newView || table_->rowCount() != static_cast<int>(rows.size());
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        const QStringList& cells = rows[static_cast<std::size_t>(row)];
        for (int column = 0; column < cells.size(); ++column) {
            QTableWidgetItem* current = table_->item(row, column);
            if (current != nullptr && current->text() == cells[column]) continue;
            table_->setItem(row, column,
                            column < names ? new QTableWidgetItem(cells[column]) : NumberItem(cells[column]));
        }
    }
    if (newRows) table_->resizeColumnsToContents();
}

QString ProfileDock::NoteText() const { return note_->text(); }

}  // namespace vardek
