#include "chart/ChartPlot.h"

#include <QPaintEvent>

void ChartPlot::paintEvent(QPaintEvent *event)
{
    const qreal ratio = devicePixelRatioF();
    // Moved to a screen of another density: as QCustomPlot does, the
    // buffers follow and the picture comes with the next turn.
    if (!qFuzzyCompare(bufferDevicePixelRatio(), ratio)) {
        setBufferDevicePixelRatio(ratio);
        replot(rpQueuedRefresh);
        return;
    }
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty())
        return;
    if (m_frame.size() != pixels || m_frame.devicePixelRatio() != ratio) {
        m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_frame.setDevicePixelRatio(ratio);
        m_backdrop = QImage();
    }
    if (m_backdrop.isNull()) {
        m_backdrop = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_backdrop.setDevicePixelRatio(ratio);
        m_backdrop.fill(Qt::transparent);
        QCPPainter painter(&m_backdrop);
        if (mBackgroundBrush.style() != Qt::NoBrush)
            painter.fillRect(mViewport, mBackgroundBrush);
        drawBackground(&painter);
    }
    {
        // Whole images onto an image: Qt's fast paths, on this thread.
        QCPPainter painter(&m_frame);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, m_backdrop);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (const QSharedPointer<QCPAbstractPaintBuffer> &buffer : std::as_const(mPaintBuffers))
            buffer->draw(&painter);
    }
    QPainter painter(this);
    for (const QRect &r : event->region()) {
        painter.setClipRect(r);
        painter.drawImage(r.topLeft(), m_frame, QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio));
    }
}

void ChartPlot::replotLayer(QCPLayer *layer)
{
    if (hasInvalidatedPaintBuffers() || !isVisible()) {
        layer->replot();
        return;
    }
    // QCPLayer::replot asks for the whole widget; that request is held back
    // and the part that changed asked for instead.
    setAttribute(Qt::WA_UpdatesDisabled, true);
    layer->replot();
    setAttribute(Qt::WA_UpdatesDisabled, false);
    update(axisRect()->rect().adjusted(-1, -1, 1, 1));
}
