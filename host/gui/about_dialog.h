// The About box: icon, version line, ownership line and OK.
#pragma once

#include <QDialog>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// Dialog units to pixels: horizontal units are quarters of the font's
// average character width, vertical units eighths of its height.
QRect DialogUnitsToPixels(const QFont& font, int x, int y, int width, int height);
