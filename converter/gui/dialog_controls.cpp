#include "converter/gui/dialog_controls.h"

namespace melotab {

QPushButton* AddPushButton(QWidget* dialog, int id, const QString& text, const QRect& dialogUnits, DialogBaseUnits base)
{
    auto* button = new QPushButton(text, dialog);
    button->setProperty(kControlIdProperty, id);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    button->setGeometry(MapDialogRect(dialogUnits, base));
    return button;
}

QPushButton* FindButton(const QWidget* dialog, int id)
{
    for (auto* button : dialog->findChildren<QPushButton*>()) {
        if (button->property(kControlIdProperty).toInt() == id)
            return button;
    }
    return nullptr;
}

}  // namespace melotab
