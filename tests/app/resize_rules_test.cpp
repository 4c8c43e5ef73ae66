/*
 * Checks the pure rules behind the main window's layout and controls, run without showing any
 * window. The rules cover panel sizes derived from the outer window size, ties rounding to even,
 * port selection stepping through four ports, the data indicator's timer, and where a child window
 * is placed. Each test feeds fixed inputs and compares exact integer results.
 */
#include "acquisition/ConnectionControl.h"
#include "app/ResizeRules.h"

#include <gtest/gtest.h>

TEST(ResizeRules, FollowTheOuterSize)
{
    // h = 413: 0.37 h = 152.81 and 0.61 h = 251.93.
    const ResizeLayout l = resizeLayout(626, 500);
    EXPECT_EQ(l.KDHeight, 153);
    // KD2 is 6 shorter than KD, 153 minus 6 giving 147.
    EXPECT_EQ(l.KD2Height, 147);
    EXPECT_EQ(l.ChtshowHeight, 252);
    EXPECT_EQ(l.ChtshowTop, 191);
    EXPECT_EQ(l.DBGrid1Height, 189);
    // The exit button sits 80 short of the outer width (626 minus 80 is 546), and the connect
    // button sits 190 short of it (436).
    EXPECT_EQ(l.BtExitLeft, 546);
    EXPECT_EQ(l.BTConLeft, 436);
    // The widths follow the outer width 626: the scale panel KD is 303 narrower (323) and KD2 is
    // 305 narrower (321).
    EXPECT_EQ(l.ChtshowWidth, 324);
    EXPECT_EQ(l.KDWidth, 323);
    EXPECT_EQ(l.KD2Width, 321);
}

TEST(ResizeRules, HalvesRoundToTheEvenNeighbour)
{
    // A tie goes to the even integer, so 0.5 gives 0 and 2.5 gives 2, where std::round would give
    // 1 and 3.
    EXPECT_EQ(roundHalfEven(0.5f), 0);
    EXPECT_EQ(roundHalfEven(1.5f), 2);
    EXPECT_EQ(roundHalfEven(2.5f), 2);
    EXPECT_EQ(roundHalfEven(2.51f), 3);
    EXPECT_EQ(roundHalfEven(-0.5f), 0);
    // Negative ties also go to the even side: -0.5 gives 0 and -1.5 gives -2.
    EXPECT_EQ(roundHalfEven(-1.5f), -2);
    EXPECT_EQ(roundHalfEven(-2.7f), -3);
}

TEST(ConnectionControl, PortPanelStepsRoundTheFourPorts)
{
    ConnectionControl c;
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        // The port starts at 1, since the first step yields 2, and the step after 4 wraps back to
        // 1.
        c.selectPort(ConnectionControl::portAfter(c.port()));
        seen.push_back(c.port());
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 1, 2}));
    // 7 is outside ports 1 to 4, so the selection stays at 2.
    c.selectPort(7);
    EXPECT_EQ(c.port(), 2);
}

TEST(ConnectionControl, IndicatorGoesDarkOnTheThirdTickAndEveryThirdAfter)
{
    int alive = 0; // a frame was just decoded
    std::vector<bool> off;
    for (int i = 0; i < 7; ++i)
        off.push_back(ConnectionControl::conTimerTick(alive));
    // The indicator goes dark on ticks 3 and 6 and stays lit on the others.
    EXPECT_EQ(off, (std::vector<bool>{false, false, true, false, false, true, false}));
}

// A window the main window opens goes beside it, top edges level, and stays
// on the screen: right, else left, else the roomier side, clamped.
TEST(BesideWindow, RightElseLeftElseTheRoomierSideOnScreen)
{
    const QRect screen(0, 0, 1024, 768);
    const struct
    {
        const char *what;
        QRect main;
        QSize window;
        QPoint expected;
    } cases[] = {
        {"room on the right", {10, 20, 500, 400}, {460, 300}, {518, 20}},
        {"only the left has room", {520, 100, 500, 400}, {460, 300}, {52, 100}},
        {"centred, too wide for either side: the right, on screen", {112, 84, 800, 600}, {460, 300}, {564, 84}},
        {"main window near the right edge, neither fits: the left", {300, 50, 700, 400}, {460, 300}, {0, 50}},
        {"main window low: pulled up to stay on screen", {10, 600, 300, 160}, {460, 300}, {318, 468}},
        {"main window off the top", {10, -50, 300, 160}, {460, 300}, {318, 0}},
        {"larger than the screen: its top left corner on screen", {0, 0, 200, 200}, {1200, 900}, {0, 0}},
    };
    // Windows go 8 pixels past an edge of the main window, for example 10 + 500 + 8 = 518, or 520
    // − 8 − 460 = 52 on the left. When neither side fits, the right side can win, and that
    // position is clamped to 1024 − 460 = 564.
    for (const auto &c : cases)
        EXPECT_EQ(besideWindow(c.main, c.window, screen), c.expected) << c.what;
    // A second screen to the right of the first: its own coordinates.
    EXPECT_EQ(besideWindow({1100, 30, 400, 300}, {200, 100}, {1024, 0, 1280, 1024}), QPoint(1508, 30));
}
