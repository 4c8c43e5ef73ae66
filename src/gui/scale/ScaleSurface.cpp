/*
 * Paints KD1 from the bitmap it owns: callers draw into image(), and the paint event only copies
 * that bitmap onto the widget.
 */
#include "scale/ScaleSurface.h"

#include <QPainter>
#include <QPaintEvent>

ScaleSurface::ScaleSurface(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("KD1"));
    // The bitmap covers every pixel; nothing below needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScaleSurface::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // With no bitmap yet it paints white, because the opaque widget would otherwise show stale
    // pixels.
    if (m_image.isNull()) {
        p.fillRect(event->rect(), Qt::white);
        return;
    }
    // At equal sizes only the damaged rectangle is copied 1:1; otherwise the whole bitmap is
    // stretched.
    if (m_image.size() == size())
        p.drawImage(event->rect(), m_image, event->rect());
    else
        p.drawImage(rect(), m_image);
}
