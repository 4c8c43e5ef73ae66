// The window paints a reading by repainting only what changed: a digit's
// segments, the needle, the bar, new points of the chart, new rows of the
// grid. What is on the screen after a stream of readings must still be what
// a full repaint of the window draws.
#include "acquisition/DemoSequence.h"
#include "acquisition/MeterSession.h"
#include "app/TFCOMM.h"
#include "base/RefreshThrottle.h"
#include "chart/TrendChart.h"

#include "TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The window's backing store as last flushed, i.e. what the screen shows.
QImage onScreen(QWidget &window)
{
    return window.windowHandle()->screen()->grabWindow(window.winId()).toImage().convertToFormat(
        QImage::Format_RGB32);
}

QImage repaintedInFull(QWidget &window)
{
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels that differ, and the box around them, for the failure message.
std::pair<int, QRect> difference(const QImage &a, const QImage &b)
{
    int count = 0;
    QRect box;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++count;
                box |= QRect(x, y, 1, 1);
            }
    return {count, box};
}

} // namespace

TEST(WindowRepaint, ScreenMatchesAFullRepaintAfterReadings)
{
    LogTableFolder folder;
    ASSERT_TRUE(folder.isValid()) << folder.error().toStdString();
    RecordingMessageSink sink;
    TFCOMM w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // A text field with focus blinks its cursor between the two pictures.
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    // So does the data indicator when its timer puts it out; it stays lit here.
    auto *conTimer = w.findChild<QTimer *>(QStringLiteral("ConTimer"));
    ASSERT_NE(conTimer, nullptr);
    conTimer->stop();
    const RefreshThrottle *chartRedraw = w.chart()->redrawThrottle();
    const RefreshThrottle *gridRefresh = w.gridRefresh();

    // Volts up and down, ohms, the overload, frequency, temperature: digits,
    // points, units, the needle, the bar and the chart all move.
    const auto frames = DemoSequence::familyA(7);
    int checked = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        w.session()->HAldaRData(nullptr, frames[i].data(), int(frames[i].size()));
        QApplication::processEvents();
        if (i % 48 != 47)
            continue;
        // Let the chart's and the grid's deferred refreshes run, then the
        // repaint they ask for reaches the screen.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !chartRedraw->pending() && !gridRefresh->pending(); }));
        std::pair<int, QRect> stale; // -1: the two pictures differ in size
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const QImage screen = onScreen(w);
            const QImage full = repaintedInFull(w);
            stale = screen.size() == full.size() ? difference(screen, full) : std::pair(-1, QRect());
            return stale.first == 0;
        })) << "after frame " << i << ", " << stale.first << " stale pixels in (" << stale.second.x() << ", "
            << stale.second.y() << ") " << stale.second.width() << " x " << stale.second.height();
        ++checked;
    }
    EXPECT_EQ(checked, int(frames.size() / 48));
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join(u'\n').toStdString();
}
