#pragma once

#include <QSize>
#include <QString>

class QCustomPlot;

// Draws `plot` at `size` into a BMP file at `path`, which is replaced only
// by a complete picture. False when nothing could be drawn or written.
bool saveChartPicture(QCustomPlot *plot, const QSize &size, const QString &path);
