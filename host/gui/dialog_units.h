// Dialog units: the layout measure of the About box. One horizontal unit is
// a quarter of the dialog font's average letter width, one vertical unit an
// eighth of its height, so the box keeps its proportions whatever font the
// desktop uses.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace vardek {

struct DialogBaseUnits {
    int charWidth = 0;   // average width of the letters A-Z and a-z, rounded
    int charHeight = 0;  // the font's height
};

DialogBaseUnits BaseUnitsOf(const QFont& font);

QRect MapDialogRect(const QRect& dialogUnits, DialogBaseUnits base);
QSize MapDialogSize(const QSize& dialogUnits, DialogBaseUnits base);

}  // namespace vardek
