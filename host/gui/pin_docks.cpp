#include "host/gui/pin_docks.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>

#include "host/gui/notes_dock.h"
#include "host/gui/pin_monitor.h"
#include "host/gui/scope_dock.h"
#include "host/gui/serial_dock.h"
#include "host/run/machine_run.h"
#include "host/gui/string_table.h"

namespace vardek {

namespace {

void AddHiddenDock(QMainWindow& frame, QMenu& viewMenu, QDockWidget* dock, const QString& itemText,
                   const char* promptAndTip) {
    frame.addDockWidget(Qt::BottomDockWidgetArea, dock);
    dock->hide();
    QAction* item = dock->toggleViewAction();
    item->setText(itemText);
    ApplyCommandText(*item, promptAndTip);
    viewMenu.addAction(item);
}

}  // namespace

SerialDock* AddPinDocks(QMainWindow& frame, QMenu& viewMenu, MachineRun& run) {
    auto* monitor = new PinMonitor(run.feed(), &frame);
    viewMenu.addSeparator();
    AddHiddenDock(frame, viewMenu, new ScopeDock(*monitor, &frame), QStringLiteral("S&cope"), text::scopeCommand);
    AddHiddenDock(frame, viewMenu, new NotesDock(*monitor, &frame), QStringLiteral("&Notes"), text::notesCommand);
    auto* serial = new SerialDock(run, &frame);
    AddHiddenDock(frame, viewMenu, serial, QStringLiteral("Seria&l"), text::serialCommand);
    // The monitor's refresh of the running machine takes the port's bytes too.
    QObject::connect(monitor, &PinMonitor::updated, serial, &SerialDock::Poll);
    return serial;
}

}  // namespace vardek
