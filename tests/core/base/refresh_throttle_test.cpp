#include "base/RefreshThrottle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// A request after a quiet spell is served in the same turn of the event
// loop; requests that follow within the interval are served together, once,
// when it is over; a refresh done by other means drops a pending one. The
// throttle runs on a clock the test steps, and its timer's step is called by
// hand: the real timer, should it fire meanwhile, asks the same clock.
TEST(RefreshThrottle, ServesAtOnceThenBatchesWithinTheInterval)
{
    qint64 now = 1000;
    int served = 0;
    RefreshThrottle throttle(300, [&] { ++served; }, nullptr, [&] { return now; });
    const auto *timer = throttle.findChild<QTimer *>();
    ASSERT_NE(timer, nullptr);

    throttle.request();
    EXPECT_EQ(served, 0); // never inside the caller
    QCoreApplication::processEvents();
    EXPECT_EQ(served, 1);

    // Requests within the interval collect, and the timer waits for the rest of it.
    now += 20;
    for (int i = 0; i < 5; ++i)
        throttle.request();
    EXPECT_TRUE(throttle.pending());
    QCoreApplication::processEvents();
    EXPECT_EQ(served, 1);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 280);

    // Woken well before the interval is over: waits on for what is left.
    now += 200;
    throttle.serve();
    EXPECT_EQ(served, 1);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 80);
    // Woken a little early, as a coarse timer may be (within a twentieth of
    // the interval): served, all five requests at once.
    now += 70;
    throttle.serve();
    EXPECT_EQ(served, 2);
    EXPECT_FALSE(throttle.pending());
    EXPECT_FALSE(timer->isActive());
    // Nothing pending: however late the step, nothing more.
    now += 400;
    throttle.serve();
    QCoreApplication::processEvents();
    EXPECT_EQ(served, 2);

    throttle.request(); // quiet for longer than the interval: at once
    QCoreApplication::processEvents();
    EXPECT_EQ(served, 3);

    throttle.request();
    throttle.refreshed();
    EXPECT_FALSE(throttle.pending());
    EXPECT_FALSE(timer->isActive());
    now += 400;
    throttle.serve();
    QCoreApplication::processEvents();
    EXPECT_EQ(served, 3);

    // A request queued at once, overtaken by a refresh done by other means
    // and a new request: the queued call does not serve the new one early.
    throttle.request();
    throttle.refreshed();
    throttle.request();
    QCoreApplication::processEvents();
    EXPECT_EQ(served, 3);
    EXPECT_TRUE(throttle.pending());
    EXPECT_TRUE(timer->isActive());
    now += 300;
    throttle.serve();
    EXPECT_EQ(served, 4);
}

// On its own clock the throttle's timer serves the batch by itself, never
// before the interval (less a coarse timer's twentieth) is over.
TEST(RefreshThrottle, ItsTimerServesTheBatchOnTheSteadyClock)
{
    int served = 0;
    RefreshThrottle throttle(100, [&] { ++served; });
    // Started before the first refresh, so no delay of this test can make
    // the measured time shorter than the throttle's.
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    throttle.request();
    ASSERT_TRUE(QTest::qWaitFor([&] { return served == 1; }));
    throttle.request();
    throttle.request();
    ASSERT_TRUE(QTest::qWaitFor([&] { return served == 2; }));
    // 95 ms by the throttle's whole milliseconds: more than 94 in fact.
    EXPECT_GE(sinceFirst.elapsed(), 94);
    EXPECT_FALSE(throttle.pending());
}
