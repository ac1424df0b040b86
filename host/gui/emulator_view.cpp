#include "host/gui/emulator_view.h"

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

// Alt and what is typed while it is held belong to the menu bar (its
// mnemonics open the menus), not to the bell: a menu opened from the
// keyboard would otherwise ring the doorbell and take the key's release.
bool IsMenuKey(const QKeyEvent& event) {
    return event.key() == Qt::Key_Alt || event.modifiers().testFlag(Qt::AltModifier);
}

}  // namespace

void CEmulatorView::keyPressEvent(QKeyEvent* event) {
    if (IsMenuKey(*event)) {
        event->ignore();
        return;
    }
    run_.button().Press();
    event->accept();
}

// Auto-repeat arrives as release-press pairs; only the real release lets
// the button go.
void CEmulatorView::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat()) run_.button().Release();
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
