/*
 * Paints KD2 by stretching the fixed backdrop texture over the whole widget, with smoothing.
 */
#include "scale/ScaleBackdrop.h"

#include "scale/ScalePictures.h"

#include <QPainter>

ScaleBackdrop::ScaleBackdrop(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("KD2"));
    // The stretched texture covers every pixel, so no background fill is needed first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScaleBackdrop::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(rect(), ScalePictures::backdropTexture());
}
