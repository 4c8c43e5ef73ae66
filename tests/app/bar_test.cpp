#include "app/TFCOMM.h"

#include "TestSupport.h"

#include <QProgressBar>

#include <gtest/gtest.h>

// Readings such as 4.567 give the bar 45 while it ends at 40: it must show
// full, as the meter's own bar would, not stay where the last reading left it.
TEST(Bar, FillsUpForReadingsBeyondItsEnd)
{
    RecordingMessageSink sink; // no log table here: start-up reports it and goes on
    TFCOMM w;
    auto *bar = w.findChild<QProgressBar *>(QStringLiteral("PBar2"));
    ASSERT_NE(bar, nullptr);
    const struct { int position; int shown; } cases[] = {{12, 12}, {45, 40}, {99, 40}, {1, 1}, {40, 40}};
    for (const auto &c : cases) {
        w.setBarPosition(c.position);
        EXPECT_EQ(bar->value(), c.shown) << c.position;
    }
}
