// The Memory Map dock: hidden at start-up, shown from the View menu. It
// reads the linker's files beside each image that starts, and follows SP
// a few times a second while it is shown.
#pragma once

#include <QObject>
#include <QTimer>

#include "host/image/firmware_image.h"
#include "core/machine_state.h"

class QDockWidget;
class QMainWindow;
class QMenu;

namespace vardek {

class MemoryMapPane;

class MemoryMapDock : public QObject {
    Q_OBJECT
public:
    MemoryMapDock(QMainWindow& frame, QMenu& viewMenu);
    // The image that now runs on `model`: its memory summary and map.
    void ImageStarted(const FirmwareImage& image, MachineModel model);
    MemoryMapPane& pane() { return *pane_; }
    QDockWidget& dock() { return *dock_; }

private:
    void FollowStack();

    QDockWidget* dock_;
    MemoryMapPane* pane_;
    QTimer stackTimer_;
};

}  // namespace vardek
