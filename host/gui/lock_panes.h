// The CAP, NUM and SCRL panes at the right of the status bar.
#pragma once

#include <QObject>
#include <QTimer>
#include <array>

#include "host/gui/keyboard_locks.h"

class QLabel;
class QStatusBar;
class QWidget;

namespace vardek {

// Each pane shows its text while its lock is on and is blank while it is
// off, at one width either way so that the bar does not jump. Where the
// platform tells nothing about the locks (anything but X11), they stay blank.
class LockPanes : public QObject {
    Q_OBJECT
public:
    // Adds the panes to `bar`. Key strokes that reach `keys` refresh them at
    // once; a slow timer catches locks changed in other windows.
    LockPanes(QStatusBar& bar, QWidget& keys);

    void Show(const KeyboardLocks& locks);
    void Refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pane {
        QLabel* label;
        QString text;
    };
    std::array<Pane, 3> panes;
    KeyboardLockReader reader;
    QTimer timer;
};

}  // namespace vardek
