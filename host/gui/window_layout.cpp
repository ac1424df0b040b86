#include "host/gui/window_layout.h"

#include <QDataStream>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <algorithm>
#include <optional>

#include "host/gui/layout_switch.h"
#include "host/gui/stored_settings.h"

namespace vardek {

namespace {

const QString geometryKey = QStringLiteral("window/geometry");
const QString stateKey = QStringLiteral("window/state");
const QString layoutKey = QStringLiteral("window/layout");

// The size of the window when not maximized, as a record of saveGeometry()
// holds it; nothing for a record cut short, which Qt would read on as zeros
// into a window of its least size.
std::optional<QSize> StoredNormalSize(const QByteArray& record) {
    QDataStream stream(record);
    stream.setVersion(QDataStream::Qt_4_0);  // as Qt writes the record
    quint32 magic = 0;
    quint16 majorVersion = 0;
    quint16 minorVersion = 0;
    QRect frame;
    QRect normal;
    qint32 screenNumber = 0;
    quint8 maximized = 0;
    quint8 fullScreen = 0;
    stream >> magic >> majorVersion >> minorVersion >> frame >> normal >> screenNumber >> maximized >> fullScreen;
    qint32 screenWidth = 0;
    if (majorVersion >= 2) stream >> screenWidth;
    QRect geometry;
    if (majorVersion >= 3) stream >> geometry;
    if (stream.status() != QDataStream::Ok) return std::nullopt;
    return normal.size();
}

// On a screen, and no larger than all of them together: a window the user
// can see and reach.
bool OnTheScreens(const QRect& window) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return false;
    const QSize desktop = screens.front()->virtualSize();
    if (window.width() > desktop.width() || window.height() > desktop.height()) return false;
    return std::any_of(screens.begin(), screens.end(),
                       [&](const QScreen* screen) { return screen->availableGeometry().intersects(window); });
}

}  // namespace

WindowLayout::WindowLayout(QMainWindow& window, LayoutSwitch* layouts)
    : QObject(&window), window_(window), layouts_(layouts) {
    Restore();
    window.installEventFilter(this);
}

void WindowLayout::Save() {
    QVariantMap values{{geometryKey, window_.saveGeometry()}, {stateKey, window_.saveState()}};
    if (layouts_) values.insert(layoutKey, LayoutSwitch::Name(layouts_->current()));
    stored_settings::Store(values);
}

// A stored state that does not make sense is ignored by Qt itself; a stored
// geometry Qt would take, cut short or far off the screens, gives way to
// the geometry the window had.
bool WindowLayout::Restore() {
    const QVariantMap settings = stored_settings::Read();
    if (!settings.contains(geometryKey)) return false;
    const bool geometryFits = RestoreGeometry(settings.value(geometryKey).toByteArray());
    // The docks' places are those of the layout they were stored in.
    if (layouts_) layouts_->Use(LayoutSwitch::Named(settings.value(layoutKey).toString()));
    window_.restoreState(settings.value(stateKey).toByteArray());
    return geometryFits;
}

// The window's least size is the smallest it can be made, and so the
// smallest that a run before can have stored.
bool WindowLayout::RestoreGeometry(const QByteArray& stored) {
    const QByteArray before = window_.saveGeometry();
    const std::optional<QSize> normalSize = StoredNormalSize(stored);
    const QSize least = window_.minimumSizeHint();
    if (normalSize && normalSize->width() >= least.width() && normalSize->height() >= least.height() &&
        window_.restoreGeometry(stored) && OnTheScreens(window_.normalGeometry())) {
        return true;
    }
    window_.restoreGeometry(before);
    return false;
}

bool WindowLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Close) Save();
    return QObject::eventFilter(watched, event);
}

}  // namespace vardek
