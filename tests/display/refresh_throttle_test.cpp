#include "base/RefreshThrottle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

// A request after a quiet spell is served in the same turn of the event
// loop; requests that follow within the interval are served together, once,
// when it is over; a refresh done by other means drops a pending one.
TEST(RefreshThrottle, ServesAtOnceThenBatchesWithinTheInterval)
{
    int served = 0;
    RefreshThrottle throttle(300, [&] { ++served; });

    throttle.request();
    EXPECT_EQ(served, 0); // never inside the caller
    QCoreApplication::processEvents();
    EXPECT_EQ(served, 1);

    QElapsedTimer sinceFirst;
    sinceFirst.start();
    for (int i = 0; i < 5; ++i)
        throttle.request();
    EXPECT_TRUE(throttle.pending());
    QCoreApplication::processEvents();
    EXPECT_EQ(served, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return served == 2; }, 2000));
    EXPECT_GE(sinceFirst.elapsed(), 250);
    QTest::qWait(400);
    EXPECT_EQ(served, 2);

    throttle.request(); // quiet for longer than the interval: at once
    QCoreApplication::processEvents();
    EXPECT_EQ(served, 3);

    throttle.request();
    throttle.refreshed();
    EXPECT_FALSE(throttle.pending());
    QTest::qWait(400);
    EXPECT_EQ(served, 3);
}
