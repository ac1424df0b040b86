// The application icon: a doorbell with a musical note, drawn in the
// 16-colour palette at 32x32 and 16x16.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace melotab {

QPixmap DrawMelotabIcon(int size);
QIcon MelotabIcon();

}  // namespace melotab
