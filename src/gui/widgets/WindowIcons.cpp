#include "widgets/WindowIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QPixmap canvas()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    return pm;
}

} // namespace

QImage WindowIcons::programImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(192, 192, 192));
    QPainter p(&image);
    const qreal u = size / 16.0;
    // One-pixel lines up to 59 pixels; larger pictures (the icon theme's)
    // keep the lines' weight relative to the picture.
    const int line = qMax(1, qRound(size / 40.0));
    p.setPen(QPen(QColor(128, 128, 128), line));
    for (int i = 1; i < 4; ++i) {
        const int at = qRound(i * size / 4.0);
        p.drawLine(0, at, size, at);
        p.drawLine(at, 0, at, size);
    }
    const QColor colors[4] = {Qt::red, Qt::blue, Qt::magenta, QColor(0, 160, 0)};
    const qreal heights[4] = {9, 13, 6, 11};
    for (int i = 0; i < 4; ++i) {
        const QRectF bar(u * (1 + i * 3.75), size - u * (1 + heights[i]), u * 2.75, u * heights[i]);
        p.fillRect(bar, colors[i]);
        p.setPen(QPen(Qt::black, line));
        p.drawRect(bar);
    }
    p.setPen(QPen(Qt::black, line));
    const qreal inset = (line - 1) / 2.0;
    p.drawRect(QRectF(inset, inset, size - 1 - 2 * inset, size - 1 - 2 * inset));
    return image;
}

QIcon WindowIcons::programIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addPixmap(QPixmap::fromImage(programImage(size)));
    return icon;
}

QIcon WindowIcons::newLog()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A blank sheet with a folded corner.
    QPainterPath sheet;
    sheet.moveTo(3.5, 1.5);
    sheet.lineTo(9.5, 1.5);
    sheet.lineTo(12.5, 4.5);
    sheet.lineTo(12.5, 14.5);
    sheet.lineTo(3.5, 14.5);
    sheet.closeSubpath();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    p.drawLine(QPointF(9.5, 1.5), QPointF(9.5, 4.5));
    p.drawLine(QPointF(9.5, 4.5), QPointF(12.5, 4.5));
    return QIcon(pm);
}

QIcon WindowIcons::openFile()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(255, 220, 100));
    p.drawRect(QRectF(1.5, 4.5, 11, 9));
    p.drawRect(QRectF(1.5, 3.5, 5, 2));
    p.setBrush(QColor(240, 190, 40));
    QPainterPath lid;
    lid.moveTo(3.5, 7.5);
    lid.lineTo(15.5, 7.5);
    lid.lineTo(12.5, 13.5);
    lid.lineTo(1.5, 13.5);
    lid.closeSubpath();
    p.drawPath(lid);
    return QIcon(pm);
}

QIcon WindowIcons::saveFile()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    // A diskette.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(40, 60, 160));
    p.drawRect(1, 1, 13, 13);
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 5);
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(3, 9, 9, 5);
    return QIcon(pm);
}

QIcon WindowIcons::printPreview()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A page and a magnifier.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 0.5, 9, 12));
    for (int y = 3; y <= 9; y += 2)
        p.drawLine(QPointF(3, y + 0.5), QPointF(9, y + 0.5));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(QPointF(10, 10), 3.2, 3.2);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(QPointF(12.3, 12.3), QPointF(15, 15));
    return QIcon(pm);
}
