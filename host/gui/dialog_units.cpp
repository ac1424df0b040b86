#include "host/gui/dialog_units.h"

#include <QFontMetrics>
#include <QString>

namespace vardek {

// The width is taken over the 52 letters, not from the font's own average,
// which counts narrow digits and punctuation in many fonts; half pixels
// round up.
DialogBaseUnits BaseUnitsOf(const QFont& font) {
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics metrics(font);
    return {(metrics.horizontalAdvance(letters) / 26 + 1) / 2, metrics.height()};
}

QSize MapDialogSize(const QSize& dialogUnits, DialogBaseUnits base) {
    return {dialogUnits.width() * base.charWidth / 4, dialogUnits.height() * base.charHeight / 8};
}

QRect MapDialogRect(const QRect& dialogUnits, DialogBaseUnits base) {
    const QSize topLeft = MapDialogSize({dialogUnits.x(), dialogUnits.y()}, base);
    return {QPoint(topLeft.width(), topLeft.height()), MapDialogSize(dialogUnits.size(), base)};
}

}  // namespace vardek
