#include "scale/ScalePictures.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdint>

namespace ScalePictures {

QPixmap dataIndicator(bool dataArriving)
{
    QImage image(25, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);

    const QColor outline(40, 40, 40);
    const QColor body(200, 200, 200);
    const QColor screen = dataArriving ? QColor(0, 230, 60) : QColor(20, 50, 30);
    const QColor glow = dataArriving ? QColor(170, 255, 170) : QColor(45, 75, 55);

    // The computer: a monitor on a foot, at the left.
    p.setPen(outline);
    p.setBrush(body);
    p.drawRect(0, 2, 14, 11);
    p.fillRect(2, 4, 11, 8, screen);
    p.fillRect(3, 5, 3, 1, glow);
    p.fillRect(6, 14, 3, 2, outline);
    p.fillRect(3, 16, 9, 2, outline);
    // The keyboard in front of it.
    p.drawRect(1, 19, 12, 3);

    // The meter: an upright body with a display window and a dial, at the right.
    p.setBrush(QColor(255, 200, 0));
    p.drawRect(16, 3, 8, 19);
    p.fillRect(18, 5, 5, 5, screen);
    p.fillRect(19, 6, 2, 1, glow);
    p.setBrush(QColor(60, 60, 60));
    p.drawEllipse(18, 13, 4, 4);
    // The lead between them.
    p.setPen(QPen(QColor(200, 0, 0), 1));
    p.drawLine(14, 9, 16, 9);
    p.end();
    return QPixmap::fromImage(image);
}

QPixmap magnifier(bool plus)
{
    QImage image(25, 25, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(30, 30, 30), 2));
    p.setBrush(QColor(225, 240, 255));
    p.drawEllipse(QRectF(2.5, 2.5, 14, 14));
    p.setPen(QPen(QColor(30, 30, 30), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15, 15), QPointF(22, 22));
    p.setPen(QPen(QColor(0, 0, 160), 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(5.5, 9.5), QPointF(13.5, 9.5));
    if (plus)
        p.drawLine(QPointF(9.5, 5.5), QPointF(9.5, 13.5));
    p.end();
    return QPixmap::fromImage(image);
}

const QImage &backdropTexture()
{
    static const QImage texture = [] {
        QImage image(256, 256, QImage::Format_RGB32);
        // A small linear congruential generator: the grain must be the same
        // on every run and every machine.
        std::uint32_t seed = 0x2468ACE1u;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return int((seed >> 24) & 0xFF);
        };
        for (int y = 0; y < 256; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < 256; ++x) {
                // Soft diagonal waves with grain on top, in dark blue-green.
                const double wave = std::sin((x + y) * 0.09) * 0.5 + std::sin((x - 2 * y) * 0.05) * 0.5;
                const int grain = next() % 24 - 12;
                const int g = qBound(0, 70 + int(wave * 14) + grain, 255);
                const int b = qBound(0, 78 + int(wave * 16) + grain, 255);
                const int r = qBound(0, 14 + grain / 3, 255);
                line[x] = qRgb(r, g, b);
            }
        }
        return image;
    }();
    return texture;
}

} // namespace ScalePictures
