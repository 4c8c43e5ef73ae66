#include "app/ResizeRules.h"

#include <cmath>

int roundHalfEven(float value)
{
    const float lower = std::floor(value);
    const float fraction = value - lower;
    int result = static_cast<int>(lower);
    if (fraction > 0.5f || (fraction == 0.5f && (result % 2) != 0))
        ++result;
    return result;
}

ResizeLayout resizeLayout(int outerWidth, int outerHeight)
{
    ResizeLayout l;
    l.BtExitLeft = outerWidth - 80;
    l.BTConLeft = outerWidth - 190;
    l.DBGrid1Height = outerHeight - 311;
    l.ChtshowWidth = outerWidth - 302;
    l.KDWidth = outerWidth - 303;
    l.KD2Width = outerWidth - 305;
    const float h = static_cast<float>(outerHeight - 87);
    l.KDHeight = roundHalfEven(0.37f * h);
    l.KD2Height = l.KDHeight - 6;
    l.ChtshowHeight = roundHalfEven(0.61f * h);
    l.ChtshowTop = l.KDHeight + 38;
    return l;
}
