#pragma once

#include <QIcon>
#include <QPixmap>

// The window's pictures, drawn in code: the program icon and the tool buttons
// of the log.
class WindowIcons
{
public:
    // Four bars (red, blue, magenta, green) on a grey grid, 16 and 32 pixels.
    static QIcon programIcon();
    // The log's tool buttons.
    static QIcon newLog();
    static QIcon openFile();
    static QIcon saveFile();
    static QIcon printPreview();
};
