#include "host/gui/key_forwarder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace vardek {

KeyForwarder::KeyForwarder(QWidget& source_, QWidget& target_) : QObject(&source_), source(source_), target(target_) {
    source.installEventFilter(this);
    WatchSourceWindow();
}

// The window system's window comes and goes as the toolbar floats and
// docks; the filter goes with each new one (a docked toolbar has none).
void KeyForwarder::WatchSourceWindow() {
    if (QWindow* window = source.windowHandle()) window->installEventFilter(this);
}

// Key events reach a window before any of its widgets: taken there, none
// is lost to a focused tool button.
bool KeyForwarder::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (watched == &source) return false;
        QCoreApplication::sendEvent(&target, event);
        return true;
    case QEvent::WinIdChange:
    case QEvent::Show:
        if (watched == &source) WatchSourceWindow();
        return false;
    default:
        return false;
    }
}

}  // namespace vardek
