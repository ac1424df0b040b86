#include "host/gui/emulator_view.h"

#include <QAction>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include "host/run/machine_run.h"
#include "host/run/register_display.h"

namespace vardek {

CEmulatorView::CEmulatorView(MachineRun& run, const FirmwareImage& image, const MachineSetup& setup, QWidget* parent)
    : QWidget(parent), run_(run) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);  // the paint handler fills every pixel
    InitAudio();
    run.Start(image.bytes, setup);  // reset, the image from address 0, pc = 0
}

void CEmulatorView::DrawRegisters() { repaint(); }

// Each text is placed with its top left corner at its point, so the
// baseline sits one ascent below it. Painting starts from the background,
// so a value that got shorter leaves no digits of the longer one behind.
void CEmulatorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    const int ascent = QFontMetrics(font()).ascent();
    for (const RegisterRow& row : RegisterRows()) {
        painter.drawText(row.labelAt.x, row.labelAt.y + ascent, QString::fromStdString(row.label));
        painter.drawText(row.valueAt.x, row.valueAt.y + ascent, QString::fromStdString(row.value));
    }
}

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

// A command's key arrives here only while the command is disabled (F10
// while the firmware runs); it stays the command's, not the bell's.
bool IsCommandKey(const QWidget& window, const QKeyEvent& event) {
    const QKeySequence pressed(event.keyCombination());
    for (const QAction* action : window.actions())
        if (action->shortcuts().contains(pressed)) return true;
    return false;
}

// What is typed while Alt is held belongs to the menu bar (its mnemonics
// open the menus), not to the bell: a menu opened from the keyboard would
// otherwise ring the doorbell and take the key's release.
bool IsBellKey(const QWidget& window, const QKeyEvent& event) {
    return !IsModifierKey(event.key()) && !event.modifiers().testFlag(Qt::AltModifier) &&
           !IsCommandKey(window, event);
}

}  // namespace

void CEmulatorView::keyPressEvent(QKeyEvent* event) {
    if (!IsBellKey(*window(), *event)) {
        event->ignore();
        return;
    }
    run_.button().Press();
    event->accept();
}

// Auto-repeat arrives as release-press pairs; only the real release lets
// the button go, and a modifier's release is no bell key's.
void CEmulatorView::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat() && !IsModifierKey(event->key())) run_.button().Release();
    event->accept();
}

// Once the view has lost the keyboard, the release of a held key goes
// elsewhere; the button must not stay pressed with no key held.
void CEmulatorView::focusOutEvent(QFocusEvent* event) {
    run_.button().KeyboardLost();
    QWidget::focusOutEvent(event);
}

bool CEmulatorView::focusNextPrevChild(bool) { return false; }

}  // namespace vardek
