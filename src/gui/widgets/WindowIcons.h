#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

// The window's pictures, drawn in code: the program icon and the tool buttons
// of the log.
class WindowIcons
{
public:
    // Four bars (red, blue, magenta, green) on a grey grid, 16, 32 and 48 pixels.
    static QIcon programIcon();
    // The same picture at any size; the icon theme's files are drawn from it.
    static QImage programImage(int size);
    // The log's tool buttons.
    static QIcon newLog();
    static QIcon openFile();
    static QIcon saveFile();
    static QIcon printPreview();
};
