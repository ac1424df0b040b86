#include "window_layout.h"

#include <QEvent>
#include <QMainWindow>
#include <QSettings>

namespace {

const QString geometryKey = QStringLiteral("window/geometry");
const QString stateKey = QStringLiteral("window/state");

}  // namespace

WindowLayout::WindowLayout(QMainWindow& window) : QObject(&window), window_(window) {
    Restore();
    window.installEventFilter(this);
}

void WindowLayout::Save() {
    QSettings settings;
    settings.setValue(geometryKey, window_.saveGeometry());
    settings.setValue(stateKey, window_.saveState());
}

// Stored values that do not make sense are ignored by Qt itself.
bool WindowLayout::Restore() {
    const QSettings settings;
    if (!settings.contains(geometryKey)) return false;
    window_.restoreGeometry(settings.value(geometryKey).toByteArray());
    window_.restoreState(settings.value(stateKey).toByteArray());
    return true;
}

bool WindowLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Close) Save();
    return QObject::eventFilter(watched, event);
}
