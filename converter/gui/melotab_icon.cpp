#include "converter/gui/melotab_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace melotab {

namespace {

// Colours of the classic 16-colour palette.
const QColor kBellYellow(0xFF, 0xFF, 0x00);
const QColor kBellOutline(0x80, 0x80, 0x00);
const QColor kClapperGray(0x80, 0x80, 0x80);
const QColor kNoteBlack(0x00, 0x00, 0x00);

void DrawBell(QPainter& painter)
{
    QPainterPath body;
    body.moveTo(4, 24);
    body.cubicTo(8, 21, 6, 8, 13, 7);
    body.cubicTo(20, 8, 18, 21, 22, 24);
    body.closeSubpath();

    painter.setPen(QPen(kBellOutline, 1.5));
    painter.setBrush(kClapperGray);
    painter.drawEllipse(QPointF(13, 26), 2.5, 2.5);
    painter.setBrush(kBellYellow);
    painter.drawPath(body);
    painter.drawEllipse(QPointF(13, 5), 2, 2);
}

void DrawNote(QPainter& painter)
{
    painter.setPen(QPen(kNoteBlack, 1.5));
    painter.drawLine(QPointF(27, 3), QPointF(27, 15));
    painter.drawLine(QPointF(27, 3), QPointF(30, 7));
    painter.setBrush(kNoteBlack);
    painter.drawEllipse(QPointF(24.5, 15.5), 2.5, 2);
}

}  // namespace

QPixmap DrawMelotabIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.scale(size / 32.0, size / 32.0);
    DrawBell(painter);
    DrawNote(painter);
    return pixmap;
}

QIcon MelotabIcon()
{
    QIcon icon;
    icon.addPixmap(DrawMelotabIcon(32));
    icon.addPixmap(DrawMelotabIcon(16));
    return icon;
}

}  // namespace melotab
