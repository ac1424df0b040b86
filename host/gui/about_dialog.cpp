#include "about_dialog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "artwork.h"

namespace {

// Dialog units to pixels: horizontal units are quarters of the font's
// average character width, vertical units eighths of its height, so the
// box keeps its proportions whatever font the desktop uses.
QRect DialogUnitsToPixels(const QFont& font, int x, int y, int width, int height) {
    const QFontMetrics metrics(font);
    const int charWidth = metrics.averageCharWidth();
    const int charHeight = metrics.height();
    const auto toX = [charWidth](int units) { return units * charWidth / 4; };
    const auto toY = [charHeight](int units) { return units * charHeight / 8; };
    return QRect(toX(x), toY(y), toX(width), toY(height));
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Vardek"));
    setFixedSize(DialogUnitsToPixels(font(), 0, 0, 235, 55).size());

    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(32, 32));
    icon->setGeometry(DialogUnitsToPixels(font(), 11, 17, 20, 20));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* version = new QLabel(QStringLiteral("Vardek Version 1.0"), this);
    version->setTextFormat(Qt::PlainText);
    version->setGeometry(DialogUnitsToPixels(font(), 40, 10, 119, 8));

    auto* ownership = new QLabel(QStringLiteral("\u00a9 2026 the Vardek authors"), this);
    ownership->setTextFormat(Qt::PlainText);
    ownership->setGeometry(DialogUnitsToPixels(font(), 40, 25, 119, 8));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    ok->setGeometry(DialogUnitsToPixels(font(), 178, 7, 50, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
