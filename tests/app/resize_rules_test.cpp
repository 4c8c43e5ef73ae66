#include "acquisition/ConnectionControl.h"
#include "app/ResizeRules.h"

#include <gtest/gtest.h>

TEST(ResizeRules, FollowTheOuterSize)
{
    // h = 413: 0.37 h = 152.81 and 0.61 h = 251.93.
    const ResizeLayout l = resizeLayout(626, 500);
    EXPECT_EQ(l.KDHeight, 153);
    EXPECT_EQ(l.KD2Height, 147);
    EXPECT_EQ(l.ChtshowHeight, 252);
    EXPECT_EQ(l.ChtshowTop, 191);
    EXPECT_EQ(l.DBGrid1Height, 189);
    EXPECT_EQ(l.BtExitLeft, 546);
    EXPECT_EQ(l.BTConLeft, 436);
    EXPECT_EQ(l.ChtshowWidth, 324);
    EXPECT_EQ(l.KDWidth, 323);
    EXPECT_EQ(l.KD2Width, 321);
}

TEST(ResizeRules, HalvesRoundToTheEvenNeighbour)
{
    EXPECT_EQ(roundHalfEven(0.5f), 0);
    EXPECT_EQ(roundHalfEven(1.5f), 2);
    EXPECT_EQ(roundHalfEven(2.5f), 2);
    EXPECT_EQ(roundHalfEven(2.51f), 3);
    EXPECT_EQ(roundHalfEven(-0.5f), 0);
    EXPECT_EQ(roundHalfEven(-1.5f), -2);
    EXPECT_EQ(roundHalfEven(-2.7f), -3);
}

TEST(ConnectionControl, PortPanelStepsRoundTheFourPorts)
{
    ConnectionControl c;
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        c.selectPort(ConnectionControl::portAfter(c.port()));
        seen.push_back(c.port());
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 1, 2}));
    c.selectPort(7);
    EXPECT_EQ(c.port(), 2);
}

TEST(ConnectionControl, IndicatorGoesDarkOnTheThirdTickAndEveryThirdAfter)
{
    int alive = 0; // a frame was just decoded
    std::vector<bool> off;
    for (int i = 0; i < 7; ++i)
        off.push_back(ConnectionControl::conTimerTick(alive));
    EXPECT_EQ(off, (std::vector<bool>{false, false, true, false, false, true, false}));
}
