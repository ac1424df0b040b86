#include "converter/gui/dialog_units.h"

#include <QFontMetrics>
#include <QString>

namespace melotab {

DialogBaseUnits BaseUnitsOf(const QFont& font)
{
    // The width is taken over the 52 letters rather than from the font's
    // own average, which for many fonts counts narrow digits and
    // punctuation and makes button texts overflow.
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics metrics(font);
    const int lettersWidth = metrics.horizontalAdvance(letters);
    return {(lettersWidth / 26 + 1) / 2, metrics.height()};
}

QSize MapDialogSize(const QSize& dialogUnits, DialogBaseUnits base)
{
    return {dialogUnits.width() * base.charWidth / 4, dialogUnits.height() * base.charHeight / 8};
}

QRect MapDialogRect(const QRect& dialogUnits, DialogBaseUnits base)
{
    const QSize topLeft = MapDialogSize({dialogUnits.x(), dialogUnits.y()}, base);
    return {QPoint(topLeft.width(), topLeft.height()), MapDialogSize(dialogUnits.size(), base)};
}

}  // namespace melotab
