/*
 * Renders the plot into a pixmap and writes it as BMP through QSaveFile, so the file at `path` is
 * replaced only by commit.
 */
#include "chart/ChartPictureFile.h"

#include <QSaveFile>

#include <qcustomplot.h>

bool saveChartPicture(QCustomPlot *plot, const QSize &size, const QString &path)
{
    const QPixmap picture = plot->toPixmap(size.width(), size.height());
    if (picture.isNull())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!picture.save(&file, "BMP")) {
        // Drops the unfinished temporary file, so any earlier file stays as it was.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
