#include "host/gui/about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "host/gui/artwork.h"
#include "host/gui/dialog_units.h"

namespace vardek {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Vardek"));
    const DialogBaseUnits base = BaseUnitsOf(font());
    setFixedSize(MapDialogSize({235, 55}, base));

    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(32, 32));
    icon->setGeometry(MapDialogRect({11, 17, 20, 20}, base));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* version = new QLabel(QStringLiteral("Vardek Version 1.0"), this);
    version->setTextFormat(Qt::PlainText);
    version->setGeometry(MapDialogRect({40, 10, 119, 8}, base));

    auto* ownership = new QLabel(QStringLiteral("\u00a9 2026 the Vardek authors"), this);
    ownership->setTextFormat(Qt::PlainText);
    ownership->setGeometry(MapDialogRect({40, 25, 119, 8}, base));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    ok->setGeometry(MapDialogRect({178, 7, 50, 14}, base));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace vardek
