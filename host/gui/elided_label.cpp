#include "host/gui/elided_label.h"

#include <QFontMetrics>

namespace vardek {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent), wholeText(text) {
    setTextFormat(Qt::PlainText);
    setToolTip(text);
}

void ElidedLabel::SetWholeText(const QString& text) {
    wholeText = text;
    setToolTip(text);
    updateGeometry();
    ShowElided();
}

// The hints leave the shown text out, so that eliding it never asks the
// layout for another size.
QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(wholeText) + margins.left() + margins.right() + 2 * margin(),
            QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    ShowElided();
}

void ElidedLabel::ShowElided() {
    setText(fontMetrics().elidedText(wholeText, Qt::ElideMiddle, contentsRect().width() - 2 * margin()));
}

}  // namespace vardek
