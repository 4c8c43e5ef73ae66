// The window paints a reading by repainting only what changed: a digit's
// segments, the needle, the bar, new points of the chart, new rows of the
// grid. What is on the screen after a stream of readings must still be what
// a full repaint of the window draws.
#include "acquisition/DemoSequence.h"
#include "acquisition/MeterSession.h"
#include "app/TFCOMM.h"

#include "TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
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

    // Volts up and down, ohms, the overload, frequency, temperature: digits,
    // points, units, the needle, the bar and the chart all move.
    const auto frames = DemoSequence::familyA(7);
    int checked = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        w.session()->HAldaRData(nullptr, frames[i].data(), int(frames[i].size()));
        QApplication::processEvents();
        if (i % 48 != 47)
            continue;
        // Let the chart's and the grid's deferred refreshes run.
        QTest::qWait(600);
        const QImage screen = onScreen(w);
        const QImage full = repaintedInFull(w);
        ASSERT_EQ(screen.size(), full.size());
        const auto [count, box] = difference(screen, full);
        EXPECT_EQ(count, 0) << "after frame " << i << ", stale pixels in (" << box.x() << ", " << box.y()
                            << ") " << box.width() << " x " << box.height();
        ++checked;
    }
    EXPECT_EQ(checked, int(frames.size() / 48));
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join(u'\n').toStdString();
}
