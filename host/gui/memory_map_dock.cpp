#include "host/gui/memory_map_dock.h"

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>

#include "host/gui/memory_map_pane.h"

namespace vardek {

namespace {

// SP as a person reads it: a few times a second is enough.
constexpr int stackFollowMs = 200;

}  // namespace

MemoryMapDock::MemoryMapDock(QMainWindow& frame, QMenu& viewMenu)
    : QObject(&frame), dock_(new QDockWidget(tr("Memory Map"), &frame)), pane_(new MemoryMapPane(dock_)) {
    dock_->setObjectName(QStringLiteral("memoryMapDock"));
    dock_->setWidget(pane_);
    frame.addDockWidget(Qt::RightDockWidgetArea, dock_);
    dock_->hide();
    QAction* item = dock_->toggleViewAction();
    item->setText(tr("Memory &Map"));
    item->setStatusTip(tr("Show or hide the RAM layout, the stack and the code size from the linker's files"));
    viewMenu.addAction(item);
    stackTimer_.setInterval(stackFollowMs);
    connect(&stackTimer_, &QTimer::timeout, this, &MemoryMapDock::FollowStack);
    // The timer runs only while the dock can be seen.
    connect(dock_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible) {
            FollowStack();
            stackTimer_.start();
        } else {
            stackTimer_.stop();
        }
    });
}

void MemoryMapDock::ImageStarted(const FirmwareImage& image, MachineModel model) {
    const unsigned ramTop = model == MachineModel::At89c2051 ? 0x7F : 0xFF;
    if (image.source.empty()) {
        pane_->ShowMap(std::nullopt, tr("This image was not read from a file, so it has no linker files beside it."), ramTop);
        return;
    }
    try {
        const std::optional<MemoryMap> map = ReadMemoryMap(image.source);
        std::filesystem::path mem = image.source;
        mem.replace_extension(".mem");
        pane_->ShowMap(map, tr("No memory summary beside the image (%1, written by SDCC's linker).").arg(QString::fromStdString(mem.filename().string())),
                       ramTop);
    } catch (const MemoryMapError& error) {
        pane_->ShowMap(std::nullopt, QString::fromStdString(error.what()), ramTop);
    }
}

void MemoryMapDock::FollowStack() { pane_->ShowStackPointer(machine.iram[sfr::SP], machine.stackHigh); }

}  // namespace vardek
