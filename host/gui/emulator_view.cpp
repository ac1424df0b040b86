#include "host/gui/emulator_view.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "host/gui/bell_keys.h"
#include "host/run/machine_run.h"
#include "host/run/register_display.h"

namespace vardek {

namespace {

// As much room below and right of the lines as above and left of the first.
constexpr int row0Margin = 10;

std::string ValuesOf(const std::array<RegisterRow, 4>& rows) {
    std::string values;
    for (const RegisterRow& row : rows) values += row.value + '\n';
    return values;
}

}  // namespace

CEmulatorView::CEmulatorView(MachineRun& run, const FirmwareImage& image, const MachineSetup& setup, QWidget* parent)
    : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);  // the paint handler fills every pixel
    InitAudio();
    run.Start(image.bytes, setup);  // reset, the image from address 0, pc = 0
}

// Every slice ends here, fifty times a second: only a change of the texts
// is drawn, and only at the next paint the window system asks for, not
// at once. A hidden view draws nothing.
void CEmulatorView::DrawRegisters() {
    if (!isVisible()) return;
    if (ValuesOf(RegisterRows()) != drawnValues_) update();
}

QSize CEmulatorView::sizeHint() const {
    const QFontMetrics metrics(font());
    const int widestValue = metrics.horizontalAdvance(QStringLiteral("255"));
    QSize extent;
    for (const RegisterRow& row : RegisterRows()) {
        extent = extent.expandedTo(QSize(row.valueAt.x + widestValue, row.valueAt.y + metrics.height()));
    }
    return extent + QSize(row0Margin, row0Margin);
}

// Each text is placed with its top left corner at its point, so the
// baseline sits one ascent below it. Painting starts from the background,
// so a value that got shorter leaves no digits of the longer one behind.
void CEmulatorView::paintEvent(QPaintEvent*) {
    const std::array<RegisterRow, 4> rows = RegisterRows();
    drawnValues_ = ValuesOf(rows);
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    const int ascent = QFontMetrics(font()).ascent();
    for (const RegisterRow& row : rows) {
        painter.drawText(row.labelAt.x, row.labelAt.y + ascent, QString::fromStdString(row.label));
        painter.drawText(row.valueAt.x, row.valueAt.y + ascent, QString::fromStdString(row.value));
    }
}

// The bell hears the keys wherever they are in the window (BellKeys); here
// they end, but for the menu bar's.
void CEmulatorView::keyPressEvent(QKeyEvent* event) { event->setAccepted(IsBellKey(*window(), *event)); }

void CEmulatorView::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

bool CEmulatorView::focusNextPrevChild(bool) { return false; }

}  // namespace vardek
