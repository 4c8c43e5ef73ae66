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
    // The same picture at any size.
    static QImage programImage(int size);
    // The menu's and the icon theme's picture, at any size: a handheld
    // multimeter (holster, display, range dial, two probe sockets), which a
    // menu of programs reads for what it is; the window keeps its own.
    static QImage menuImage(int size);
    // The log's tool buttons.
    static QIcon newLog();
    static QIcon openFile();
    static QIcon saveFile();
    static QIcon printPreview();
};
