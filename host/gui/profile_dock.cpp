#include "host/gui/profile_dock.h"

#include <QAction>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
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

}  // namespace

ProfileDock::ProfileDock(QMainWindow& frame, QMenu& viewMenu, const Debugger& debugger)
    : QObject(&frame),
      dock_(new QDockWidget(tr("Profile"), &frame)),
      note_(new QLabel),
      table_(new QTableWidget(0, 5)),
      debugger_(debugger) {
    dock_->setObjectName(QStringLiteral("profileDock"));
    auto* pane = new QWidget(dock_);
    auto* layout = new QVBoxLayout(pane);
    note_->setWordWrap(true);
    layout->addWidget(note_);
    table_->setHorizontalHeaderLabels({tr("Function"), tr("Self"), tr("%"), tr("With callees"), tr("Calls")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_, 1);
    dock_->setWidget(pane);
    frame.addDockWidget(Qt::RightDockWidgetArea, dock_);
    dock_->hide();
    QAction* item = dock_->toggleViewAction();
    item->setText(tr("&Profile"));
    item->setStatusTip(tr("Show or hide where the firmware's time goes, per C function"));
    viewMenu.addAction(item);
    refresh_.setInterval(refreshMs);
    connect(&refresh_, &QTimer::timeout, this, &ProfileDock::Refresh);
    connect(dock_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!visible) return refresh_.stop();
        if (!Counting()) {
            StartCounting();
            startedCounting_ = true;
        }
        Refresh();
        refresh_.start();
    });
}

ProfileDock::~ProfileDock() {
    if (startedCounting_) StopCounting();
}

void ProfileDock::ImageStarted() {
    if (Counting()) StartCounting();
    Refresh();
}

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
    note_->setText(tr("%1 %2 counted (from the dock's first showing, afresh with each image)")
                       .arg(Grouped(profile.total), unit));
    const bool newRows = table_->rowCount() != static_cast<int>(profile.functions.size());
    table_->setRowCount(static_cast<int>(profile.functions.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        const FunctionProfile& function = profile.functions[static_cast<std::size_t>(row)];
        const double share = profile.total == 0 ? 0 : 100.0 * static_cast<double>(function.self) /
                                                          static_cast<double>(profile.total);
        const QString cells[] = {QString::fromStdString(function.name), Grouped(function.self),
                                 QString::number(share, 'f', 1), Grouped(function.withCallees),
                                 Grouped(function.calls)};
        for (int column = 0; column < 5; ++column) {
            QTableWidgetItem* current = table_->item(row, column);
            if (current != nullptr && current->text() == cells[column]) continue;  // only what changed
            table_->setItem(row, column, column == 0 ? new QTableWidgetItem(cells[column]) : NumberItem(cells[column]));
        }
    }
    if (newRows) table_->resizeColumnsToContents();
}

QString ProfileDock::NoteText() const { return note_->text(); }

}  // namespace vardek
