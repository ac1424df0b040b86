#include "host/gui/artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace vardek {

namespace {

QPixmap Draw(int width, int height, const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return pixmap;
}

QIcon ToolbarIcon(const std::function<void(QPainter&)>& paint) {
    return QIcon(Draw(toolbarImageWidth, toolbarImageHeight, paint));
}

// A bell in a 32 x 32 square, scaled to the pixmap.
void PaintBell(QPainter& p, int size) {
    p.scale(size / 32.0, size / 32.0);
    QPainterPath bell;
    bell.moveTo(16, 3);
    bell.cubicTo(9, 3, 8, 10, 8, 16);
    bell.cubicTo(8, 21, 6, 23, 3, 25);
    bell.lineTo(29, 25);
    bell.cubicTo(26, 23, 24, 21, 24, 16);
    bell.cubicTo(24, 10, 23, 3, 16, 3);
    p.setPen(QPen(QColor(120, 80, 0), 1.5));
    p.setBrush(QColor(240, 190, 40));
    p.drawPath(bell);
    p.setBrush(QColor(120, 80, 0));
    p.drawEllipse(QPointF(16, 27.5), 3, 3);
    p.drawRect(QRectF(14.5, 1, 3, 3));
}

}  // namespace

QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : {32, 16}) {
        icon.addPixmap(Draw(size, size, [size](QPainter& p) { PaintBell(p, size); }));
    }
    return icon;
}

QIcon CutIcon() {
    return ToolbarIcon([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1.2));
        p.drawLine(QPointF(5, 1), QPointF(10, 10));
        p.drawLine(QPointF(11, 1), QPointF(6, 10));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 160), 1.5));
        p.drawEllipse(QPointF(4.5, 12), 2.5, 2);
        p.drawEllipse(QPointF(11.5, 12), 2.5, 2);
    });
}

QIcon CopyIcon() {
    return ToolbarIcon([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 8, 9));
        p.drawRect(QRectF(6.5, 4.5, 8, 9));
        for (double y : {7.5, 9.5, 11.5}) p.drawLine(QPointF(8.5, y), QPointF(12.5, y));
    });
}

QIcon PasteIcon() {
    return ToolbarIcon([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(160, 110, 50));
        p.drawRect(QRectF(1.5, 2.5, 10, 11));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(4.5, 1.5, 4, 2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7.5, 6.5, 7, 8));
    });
}

QIcon PrintIcon() {
    return ToolbarIcon([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(192, 192, 192));
        p.drawRect(QRectF(1.5, 6.5, 13, 5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 3));
        p.setPen(QColor(0, 160, 0));
        p.drawPoint(QPointF(12.5, 8.5));
    });
}

QIcon AboutIcon() {
    return ToolbarIcon([](QPainter& p) {
        p.setPen(QPen(QColor(0, 0, 160), 1));
        p.setBrush(QColor(255, 255, 200));
        p.drawEllipse(QRectF(1.5, 0.5, 13, 13));
        QFont font = p.font();
        font.setPixelSize(11);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(1, 0, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
    });
}

}  // namespace vardek
