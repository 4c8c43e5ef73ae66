#pragma once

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
