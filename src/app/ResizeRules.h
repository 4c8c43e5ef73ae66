#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the resizable controls of the main window go for an outer window size
// (frame, title bar and menu included). Pure numbers, so the rules can be
// checked without a window manager.
struct ResizeLayout
{
    int BtExitLeft = 0;
    int BTConLeft = 0;      // BtDiscon shares the place
    int DBGrid1Height = 0;
    int ChtshowWidth = 0;
    int ChtshowHeight = 0;
    int ChtshowTop = 0;
    int KDWidth = 0;
    int KDHeight = 0;
    int KD2Width = 0;
    int KD2Height = 0;

    bool operator==(const ResizeLayout &) const = default;
};

// Computed in single precision; fractions are rounded to the nearest
// integer, halves to the even neighbour.
ResizeLayout resizeLayout(int outerWidth, int outerHeight);

// Rounds to the nearest integer, a half to the even neighbour (0.5 -> 0, 1.5 -> 2).
int roundHalfEven(float value);

// Where a window the main window opens (回線の状態, 統計) goes the first
// time: its outer frame of `frameSize` beside the main window's outer frame,
// top edges level, on the right where it fits, else on the left, else on the
// side with more room; always inside `screen` (the available area) as far as
// its size allows, never at the screen's corner over the main window's menu.
QPoint besideWindow(const QRect &mainFrame, const QSize &frameSize, const QRect &screen);
