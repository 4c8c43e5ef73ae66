#include "app/ResizeRules.h"

#include <algorithm>
#include <cmath>

// Example: 2.5 has lower 2 and fraction 0.5, and 2 is even, giving 2; 3.5 gives 4. For negatives
// floor rounds down: -2.5 has lower -3, which is odd, giving -2.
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
    // Example: outer height 500 gives h = 413. KDHeight rounds 152.81 to 153, KD2Height is 147,
    // ChtshowHeight rounds 251.93 to 252, and ChtshowTop is 191.
    const float h = static_cast<float>(outerHeight - 87);
    l.KDHeight = roundHalfEven(0.37f * h);
    l.KD2Height = l.KDHeight - 6;
    l.ChtshowHeight = roundHalfEven(0.61f * h);
    l.ChtshowTop = l.KDHeight + 38;
    return l;
}

QPoint besideWindow(const QRect &mainFrame, const QSize &frameSize, const QRect &screen)
{
    constexpr int kGap = 8;
    const auto within = [](int value, int low, int high) { return std::max(low, std::min(value, high)); };
    const int right = mainFrame.right() + 1 + kGap;
    const int left = mainFrame.left() - kGap - frameSize.width();
    int x;
    // QRect::right() is the last pixel, hence +1. Example: with screen right 1919, a main frame
    // from 1000 to 1599 and a width of 400, the right spot 1608 would end at 2008, so the left
    // spot 592 is used.
    if (right + frameSize.width() <= screen.right() + 1) {
        x = right;
    } else if (left >= screen.left()) {
        x = left;
    } else {
        const int roomRight = screen.right() - mainFrame.right();
        const int roomLeft = mainFrame.left() - screen.left();
        x = roomRight >= roomLeft ? screen.right() + 1 - frameSize.width() : screen.left();
    }
    // The upper bound never falls below screen.left(), so a frame wider than the screen is placed
    // at the screen's left edge.
    x = within(x, screen.left(), std::max(screen.left(), screen.right() + 1 - frameSize.width()));
    const int y = within(mainFrame.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - frameSize.height()));
    return {x, y};
}
