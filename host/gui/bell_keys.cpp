#include "host/gui/bell_keys.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "host/run/bell_button.h"

namespace vardek {

namespace {

// A modifier held alone is the start of a chord, most often a shortcut's
// (Ctrl+O), whose own key never arrives here: pressing the bell on it would
// ring the doorbell for a command, and its release would go to the dialog
// the command opens.
bool IsModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// A command's key arrives as a key only while the command is disabled (F10
// while the firmware runs); it stays the command's, not the bell's.
bool IsCommandKey(const QWidget& frame, const QKeyEvent& event) {
    const QKeySequence pressed(event.keyCombination());
    for (const QAction* action : frame.actions())
        if (action->shortcuts().contains(pressed)) return true;
    return false;
}

bool TakesText(const QWidget& widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(&widget)) return !line->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&widget)) return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) return combo->isEditable();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget))
        return plain->textInteractionFlags().testFlag(Qt::TextEditable);
    if (const auto* rich = qobject_cast<const QTextEdit*>(&widget))
        return rich->textInteractionFlags().testFlag(Qt::TextEditable);
    return false;
}

// Keys the bell leaves to the widget that has them.
bool KeepsItsKeys(const QWidget& widget) { return TakesText(widget) || qobject_cast<const QMenuBar*>(&widget); }

// A key a widget ignores goes on to its parents, each seen here in turn:
// the widget that has the keyboard is the one that decides.
const QWidget& KeyboardWidget(const QWidget& receiver) {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == &receiver || receiver.isAncestorOf(focus)) ? *focus : receiver;
}

}  // namespace

bool IsBellKey(const QWidget& frame, const QKeyEvent& event) {
    return !IsModifierKey(event.key()) && !event.modifiers().testFlag(Qt::AltModifier) &&
           !IsCommandKey(frame, event);
}

BellKeys::BellKeys(QMainWindow& frame, BellButton& button) : QObject(&frame), frame_(frame), button_(button) {
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusMoved(now); });
}

// The frame itself, or one of its docks or toolbars floating as a tool
// window of its own; its dialogs and menus are not.
bool BellKeys::IsFramesWindow(const QWidget& widget) const {
    const QWidget* window = widget.window();
    return window == &frame_ || (window->parentWidget() == &frame_ && window->windowType() == Qt::Tool);
}

void BellKeys::KeyPressed(const QWidget& receiver, const QKeyEvent& event) {
    if (!KeepsItsKeys(KeyboardWidget(receiver)) && IsBellKey(frame_, event)) button_.Press();
}

// Auto-repeat arrives as release-press pairs; only the real release lets
// the button go, and a modifier's release is no bell key's.
void BellKeys::KeyReleased(const QKeyEvent& event) {
    if (!event.isAutoRepeat() && !IsModifierKey(event.key())) button_.Release();
}

// The release of a held key goes where the keyboard has gone.
void BellKeys::FocusMoved(const QWidget* now) {
    if (!now || !IsFramesWindow(*now) || KeepsItsKeys(*now)) button_.KeyboardLost();
}

bool BellKeys::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) return false;
    const auto& widget = static_cast<const QWidget&>(*watched);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (IsFramesWindow(widget)) KeyPressed(widget, static_cast<const QKeyEvent&>(*event));
        return false;
    case QEvent::KeyRelease:
        if (IsFramesWindow(widget)) KeyReleased(static_cast<const QKeyEvent&>(*event));
        return false;
    case QEvent::FocusOut:
        // A menu takes the keyboard with no change of focus widget.
        if (static_cast<const QFocusEvent&>(*event).reason() == Qt::PopupFocusReason && IsFramesWindow(widget))
            button_.KeyboardLost();
        return false;
    default:
        return false;
    }
}

}  // namespace vardek
