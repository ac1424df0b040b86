#include "host/gui/on_screen.h"

#include <QDockWidget>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace vardek {

namespace {

QDockWidget* DockAround(const QWidget& widget) {
    for (QWidget* around = widget.parentWidget(); around; around = around->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(around)) return dock;
    return nullptr;
}

// A dock behind another's tab stays visible to Qt, moved out of the window.
bool BehindATab(const QDockWidget& dock) {
    return !dock.isWindow() && dock.parentWidget() && !dock.parentWidget()->rect().intersects(dock.geometry());
}

}  // namespace

bool OnScreen(const QWidget& widget) {
    if (!widget.isVisible()) return false;
    if (const QDockWidget* dock = DockAround(widget); dock && BehindATab(*dock)) return false;
    // A floating dock is a window of its own that goes with the main one.
    for (const QWidget* window = widget.window(); window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        if (window->isMinimized()) return false;
    }
    return true;
}

namespace {

// Hears what may bring the widget into sight: its show events, its dock's
// tab brought to the front (the dock it is in at the time), the frame's
// change of state. Each is looked at once the window has laid itself out
// for it, at the next turn of the event loop.
class SightWatch : public QObject {
public:
    SightWatch(QWidget& widget, QWidget& frame, std::function<void()> cameIntoSight)
        : QObject(&widget), widget_(widget), frame_(&frame), cameIntoSight_(std::move(cameIntoSight)) {
        widget.installEventFilter(this);
        frame.installEventFilter(this);
        FollowDock();
    }
    ~SightWatch() override {
        if (frame_) frame_->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_ && event->type() == QEvent::ParentChange) FollowDock();
        const bool shown = watched == &widget_ && event->type() == QEvent::Show;
        const bool restored = watched == frame_ && event->type() == QEvent::WindowStateChange;
        if (shown || restored) LookSoon();
        return false;
    }

private:
    void FollowDock() {
        QDockWidget* dock = DockAround(widget_);
        if (dock == dock_) return;
        if (dock_) disconnect(dock_, nullptr, this, nullptr);
        dock_ = dock;
        if (dock_) connect(dock_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
            if (visible) LookSoon();
        });
    }
    void LookSoon() {
        if (lookPending_) return;
        lookPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                lookPending_ = false;
                if (OnScreen(widget_)) cameIntoSight_();
            },
            Qt::QueuedConnection);
    }

    QWidget& widget_;
    QPointer<QWidget> frame_;
    QPointer<QDockWidget> dock_;
    std::function<void()> cameIntoSight_;
    bool lookPending_ = false;
};

}  // namespace

void WhenShown(QWidget& widget, QWidget& frame, std::function<void()> cameIntoSight) {
    new SightWatch(widget, frame, std::move(cameIntoSight));
}

}  // namespace vardek
