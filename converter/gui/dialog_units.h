// Dialog units: the layout measure of the converter's dialogs. One
// horizontal unit is a quarter of the dialog font's average character
// width, one vertical unit an eighth of its height, so the dialogs keep
// their proportions whatever font the desktop uses.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace melotab {

struct DialogBaseUnits {
    int charWidth = 0;   // average width of the letters a-z and A-Z, rounded
    int charHeight = 0;  // the font's line height
};

DialogBaseUnits BaseUnitsOf(const QFont& font);

QRect MapDialogRect(const QRect& dialogUnits, DialogBaseUnits base);
QSize MapDialogSize(const QSize& dialogUnits, DialogBaseUnits base);

}  // namespace melotab
