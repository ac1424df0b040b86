// Push buttons placed in dialog units and known by their command id, as
// the converter's dialogs lay them out.
#pragma once

#include <QPushButton>
#include <QRect>
#include <QString>
#include <QWidget>

#include "converter/gui/dialog_units.h"

namespace melotab {

// Standard command ids of the dialog buttons.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// The dynamic property that carries a control's command id.
inline constexpr char kControlIdProperty[] = "controlId";

QPushButton* AddPushButton(QWidget* dialog, int id, const QString& text, const QRect& dialogUnits,
                           DialogBaseUnits base);

// The button of `dialog` with command id `id`, or nullptr.
QPushButton* FindButton(const QWidget* dialog, int id);

}  // namespace melotab
