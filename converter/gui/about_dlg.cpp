#include "converter/gui/about_dlg.h"

#include <QLabel>

#include "converter/gui/dialog_controls.h"
#include "converter/gui/dialog_units.h"
#include "converter/gui/melotab_icon.h"

namespace melotab {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Melotab"));
    const DialogBaseUnits base = BaseUnitsOf(font());
    setFixedSize(MapDialogSize({235, 55}, base));

    // An icon control takes the icon's own size, whatever its frame says.
    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("icon"));
    iconLabel->setPixmap(DrawMelotabIcon(32));
    iconLabel->setGeometry(QRect(MapDialogRect({11, 17, 20, 20}, base).topLeft(), QSize(32, 32)));

    auto* versionLabel = new QLabel(QStringLiteral("Melotab Version 1.0"), this);
    versionLabel->setObjectName(QStringLiteral("version"));
    versionLabel->setTextFormat(Qt::PlainText);
    versionLabel->setGeometry(MapDialogRect({40, 10, 119, 8}, base));

    auto* ok = AddPushButton(this, kIdOk, QStringLiteral("OK"), {178, 7, 50, 14}, base);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace melotab
