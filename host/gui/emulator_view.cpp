#include "host/gui/emulator_view.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "host/gui/bell_keys.h"
#include "host/run/machine_run.h"
#include "host/run/register_display.h"

namespace vardek {

namespace {

// As much room below and right of the lines as above and left of the first.
constexpr int row0Margin = 10;

}  // namespace

CEmulatorView::CEmulatorView(MachineRun& run, const FirmwareImage& image, const MachineSetup& setup, QWidget* parent)
    : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);  // the paint handler fills every pixel
    InitAudio();
    run.Start(image.bytes, setup);  // reset, the image from address 0, pc = 0
}

// Every slice ends here, fifty times a second: only the values that changed
// are drawn again, each over the room of its old and new text, and only at
// the next paint the window system asks for, not at once. A hidden view
// draws nothing.
void CEmulatorView::DrawRegisters() {
    if (!isVisible()) return;
    const std::array<RegisterRow, 4> rows = RegisterRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].value == askedValues_[i]) continue;
        update(ValueRect(rows[i], rows[i].value).united(ValueRect(rows[i], askedValues_[i])));
        askedValues_[i] = rows[i].value;
    }
}

// Where `value` (hex or decimal digits) stands in `row`, a pixel to spare
// around it; measured without laying the text out, which every slice would
// pay for.
QRect CEmulatorView::ValueRect(const RegisterRow& row, const std::string& value) const {
    const FontMeasures& measures = Measures();
    const int width = measures.widestDigit * static_cast<int>(value.size());
    return QRect(row.valueAt.x, row.valueAt.y, width, measures.lineHeight).adjusted(-1, -1, 1, 1);
}

// The label stands left of its value's room, so that a changed value does
// not draw its label again; the label ends in a blank, which leaves its last
// pixels empty.
QRect CEmulatorView::LabelRect(const RegisterRow& row) const {
    return QRect(row.labelAt.x, row.labelAt.y, row.valueAt.x - 1 - row.labelAt.x, Measures().lineHeight);
}

const CEmulatorView::FontMeasures& CEmulatorView::Measures() const {
    if (!measures_) {
        const QFontMetrics metrics = fontMetrics();
        FontMeasures measured{0, metrics.height()};
        for (const QChar digit : QStringLiteral("0123456789abcdef"))
            measured.widestDigit = std::max(measured.widestDigit, metrics.horizontalAdvance(digit));
        measures_ = measured;
    }
    return *measures_;
}

void CEmulatorView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        measures_.reset();
        laidOut_.clear();
    }
    QWidget::changeEvent(event);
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
// so a value that got shorter leaves no digits of the longer one behind;
// texts outside the part asked for are left as they are.
void CEmulatorView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    constexpr std::size_t mostTextsKept = 1024;  // the labels and every value, twice over
    if (laidOut_.size() > mostTextsKept) laidOut_.clear();
    const auto draw = [&](const TextPoint& at, const std::string& text, const QRect& room) {
        if (!event->region().intersects(room)) return;
        auto laid = laidOut_.find(text);
        if (laid == laidOut_.end()) laid = laidOut_.emplace(text, QStaticText(QString::fromStdString(text))).first;
        painter.drawStaticText(at.x, at.y, laid->second);
    };
    for (const RegisterRow& row : RegisterRows()) {
        draw(row.labelAt, row.label, LabelRect(row));
        draw(row.valueAt, row.value, ValueRect(row, row.value));
    }
}

// The bell hears the keys wherever they are in the window (BellKeys); here
// they end, but for the menu bar's.
void CEmulatorView::keyPressEvent(QKeyEvent* event) { event->setAccepted(IsBellKey(*window(), *event)); }

void CEmulatorView::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

bool CEmulatorView::focusNextPrevChild(bool) { return false; }

}  // namespace vardek
