#pragma once

#include <QImage>

#include <qcustomplot.h>

// The chart's plot. QCustomPlot paints its background and every layer
// buffer straight onto the window, clipped to whatever region the window
// repaints; the chart's tool bar lies over the plot, and a clip that is not
// a rectangle sends each of those layers down Qt's slow path, which hands
// tall fills to worker threads. Here the layers are first put together in
// one picture of the plot's own, then copied rectangle by rectangle.
class ChartPlot : public QCustomPlot
{
public:
    using QCustomPlot::QCustomPlot;

    // Redraws only the series layer, and tells the window only the axis
    // rectangle changed: the series are clipped to it, and the chart's tool
    // bar lies over the plot above it. Without this every new point had the
    // tool bar's eight buttons painted again. With stale buffers elsewhere
    // the whole plot is drawn, as QCustomPlot would.
    void replotLayer(QCPLayer *layer);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The background brush as drawn over the whole plot, kept while the
    // plot keeps its size.
    QImage m_backdrop;
    QImage m_frame;
};
