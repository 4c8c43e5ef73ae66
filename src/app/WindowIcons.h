#pragma once

#include <QIcon>
#include <QPixmap>

// The window's pictures, drawn in code: the program icon, the tool buttons of
// the log and the data indicator.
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
    // 25 x 24: a computer and a meter, their screens lit green when readings
    // arrive (CONok) and dark when not (CONokN).
    static QPixmap dataIndicator(bool on);
};
