/*
 * Draws the window's pictures in code with QPainter. The tool icons are fixed 16-pixel pictures on
 * a transparent canvas. programImage and menuImage take their size from the caller: programImage
 * scales a 16-unit design, programIcon bundles it at three sizes, and menuImage scales a 32-unit
 * design and uses plainer shapes below 24 pixels.
 */
#include "widgets/WindowIcons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Each tool icon starts from this 16 x 16 transparent pixmap, so only the painted pixels show on
// the button.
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
    // u is one unit of the 16-pixel design; at 48 pixels u is 3, so every coordinate below grows
    // with the picture.
    const qreal u = size / 16.0;
    // One-pixel lines up to 59 pixels; larger pictures (the icon theme's)
    // keep the lines' weight relative to the picture.
    const int line = qMax(1, qRound(size / 40.0));
    p.setPen(QPen(QColor(128, 128, 128), line));
    for (int i = 1; i < 4; ++i) {
        // The three grid lines split each axis into quarters: at 4, 8 and 12 for a 16-pixel
        // picture.
        const int at = qRound(i * size / 4.0);
        p.drawLine(0, at, size, at);
        p.drawLine(at, 0, at, size);
    }
    const QColor colors[4] = {Qt::red, Qt::blue, Qt::magenta, QColor(0, 160, 0)};
    const qreal heights[4] = {9, 13, 6, 11};
    for (int i = 0; i < 4; ++i) {
        // Bars are 2.75 units wide, 3.75 apart, and stand one unit above the bottom. At 16 pixels
        // they start at x 1, 4.75, 8.5 and 12.25, and the red bar (9 units) spans y 6 to 15.
        const QRectF bar(u * (1 + i * 3.75), size - u * (1 + heights[i]), u * 2.75, u * heights[i]);
        p.fillRect(bar, colors[i]);
        p.setPen(QPen(Qt::black, line));
        p.drawRect(bar);
    }
    p.setPen(QPen(Qt::black, line));
    // A pen wider than one pixel is centred on the edge, so the border moves in by half its extra
    // width to stay inside the image; a one-pixel line gets no inset.
    const qreal inset = (line - 1) / 2.0;
    p.drawRect(QRectF(inset, inset, size - 1 - 2 * inset, size - 1 - 2 * inset));
    return image;
}

QImage WindowIcons::menuImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 32-unit square; below 24 pixels the details a pixel cannot
    // show (the digits, the dial's marks) give way to plain shapes.
    p.scale(size / 32.0, size / 32.0);
    const bool small = size < 24;
    // In small pictures the pen is 32/size units, which the scaling makes one device pixel; at 16
    // pixels that is 2 units.
    const qreal outline = small ? 32.0 / size : 1.0;

    // The holster and the meter's face inside it.
    p.setPen(QPen(QColor(120, 70, 0), outline));
    p.setBrush(QColor(245, 170, 20));
    p.drawRoundedRect(QRectF(5, 1, 22, 30), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(55, 60, 70));
    p.drawRoundedRect(QRectF(7.5, 3.5, 17, 25), 2, 2);

    // The display, with "8.8" on it where there is room.
    p.setBrush(QColor(190, 215, 170));
    const QRectF lcd(9, 5, 14, 8);
    p.drawRect(lcd);
    p.setBrush(QColor(30, 40, 30));
    if (small) {
        p.drawRect(QRectF(11, 8, 10, 2));
    } else {
        // Two seven-segment eights and a point.
        for (const qreal x : {11.0, 17.0}) {
            // Each digit is five bars of thickness t: top, middle, bottom and two full-height
            // sides, which together read as an eight.
            const qreal w = 4, h = 5.5, t = 0.9, y = 6.3;
            p.drawRect(QRectF(x, y, w, t));
            p.drawRect(QRectF(x, y + h / 2 - t / 2, w, t));
            p.drawRect(QRectF(x, y + h - t, w, t));
            p.drawRect(QRectF(x, y, t, h));
            p.drawRect(QRectF(x + w - t, y, t, h));
        }
        // The point sits in the gap between the first digit (ending at x 15) and the second
        // (starting at 17), level with the digits' bottom.
        p.drawRect(QRectF(15.6, 10.9, 0.9, 0.9));
    }

    // The range dial and its pointer.
    const QPointF centre(16, 19.5);
    p.setBrush(QColor(210, 210, 215));
    p.setPen(QPen(QColor(20, 20, 20), small ? outline : 0.8));
    p.drawEllipse(centre, 4.5, 4.5);
    p.setPen(QPen(QColor(20, 20, 20), small ? outline * 1.2 : 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, centre + QPointF(2.6, -2.6));
    if (!small) {
        p.setPen(QPen(QColor(230, 230, 230), 0.6));
        for (int i = 0; i < 7; ++i) {
            // The marks are set 40 degrees apart, from 150 to 390. Because y grows downwards, they
            // run from lower left over the top to lower right, just outside the dial's radius of
            // 4.5.
            const qreal angle = (150 + i * 40) * 3.14159265 / 180.0;
            const QPointF dir(std::cos(angle), std::sin(angle));
            p.drawLine(centre + dir * 5.6, centre + dir * 6.6);
        }
    }

    // The probe sockets: black (COM) and red.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(15, 15, 15));
    p.drawEllipse(QPointF(12, 26), 1.7, 1.7);
    p.setBrush(QColor(220, 30, 30));
    p.drawEllipse(QPointF(20, 26), 1.7, 1.7);
    return image;
}

QIcon WindowIcons::programIcon()
{
    QIcon icon;
    // With three drawn sizes, QIcon can pick the nearest one instead of scaling a single picture.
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
    // Half-pixel coordinates put the one-pixel outline on pixel centres, so antialiasing keeps it
    // sharp.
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
    // This icon is drawn without antialiasing, so whole-pixel coordinates already give sharp
    // edges.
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
    // Four text lines across the page, at y 3.5, 5.5, 7.5 and 9.5.
    for (int y = 3; y <= 9; y += 2)
        p.drawLine(QPointF(3, y + 0.5), QPointF(9, y + 0.5));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(QPointF(10, 10), 3.2, 3.2);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(QPointF(12.3, 12.3), QPointF(15, 15));
    return QIcon(pm);
}
