#include "base/RefreshThrottle.h"
#include "chart/TrendChart.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPalette>
#include <QtMath>

#include <gtest/gtest.h>

namespace {

// How the chart looks, read from its pixels. With DMM_SCREENSHOT_DIR set,
// every picture is also written there as a PNG for a person to review.
class TrendChartLook : public testing::Test
{
protected:
    TrendChartLook()
    {
        window.setGeometry(100, 100, 626, 468);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, QColor(192, 221, 248));
        window.setPalette(pal);
        window.setAutoFillBackground(true);
        chart = new TrendChart(&window);
        window.show();
        // A slow swing with ripple, as a drifting reading would give.
        for (int i = 1; i < 350; ++i) {
            const double v = 2600 * std::sin(i / 40.0) + 300 * std::sin(i / 3.0);
            chart->appendSeries1(std::round(v));
            if (chart->pager().followLastPage())
                chart->followLastPage();
            chart->appendSeries2(std::round(v));
        }
    }

    QImage shot(const char *name, QWidget *what = nullptr)
    {
        chart->refreshNow();
        const QImage image = (what ? what : chart)->grab().toImage();
        const QString dir = qEnvironmentVariable("DMM_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            image.save(QDir(dir).filePath(QLatin1String(name) + QStringLiteral(".png")));
        return image;
    }

    // Pixels of a colour inside the plotting area.
    int count(const QImage &image, const QColor &colour) const
    {
        int n = 0;
        for (int y = 35; y < image.height() - 20; ++y)
            for (int x = 40; x < image.width() - 5; ++x)
                n += image.pixelColor(x, y) == colour;
        return n;
    }

    QWidget window;
    TrendChart *chart = nullptr;
};

TEST_F(TrendChartLook, AreaSeriesOnTheLastPage)
{
    const QImage image = shot("chart-area-last-page");
    EXPECT_EQ(chart->pager().page(), 4);
    EXPECT_GT(count(image, QColor(255, 255, 128)), 500);
    EXPECT_EQ(count(image, QColor(128, 255, 0)), 0);
}

TEST_F(TrendChartLook, LineSeriesOnAMiddlePage)
{
    chart->findChild<QCheckBox *>(QStringLiteral("BtFill"))->setChecked(false);
    chart->btFillClick();
    chart->BtFirstClick();
    chart->BtNextClick();
    const QImage image = shot("chart-line-middle-page");
    EXPECT_EQ(chart->pager().page(), 2);
    EXPECT_GT(count(image, QColor(128, 255, 0)), 100);
}

TEST_F(TrendChartLook, AreaSeriesOnAMiddlePageAndLineOnTheLast)
{
    chart->BtFirstClick();
    chart->BtNextClick();
    EXPECT_GT(count(shot("chart-area-middle-page"), QColor(255, 255, 128)), 500);
    chart->FillClick();
    chart->BTlastClick();
    EXPECT_GT(count(shot("chart-line-last-page"), QColor(128, 255, 0)), 50);
}

TEST_F(TrendChartLook, EnlargedOverTheWindow)
{
    chart->TbFdClick();
    const QImage image = shot("chart-enlarged", &window);
    EXPECT_EQ(chart->geometry(), QRect(2, 28, window.frameGeometry().width() - 12,
                                       window.frameGeometry().height() - 85));
    EXPECT_GT(count(image, QColor(255, 255, 128)), 5000);
}

// A live stream redraws the chart by itself twice a second, drawing only
// the new points; a hidden chart catches up when it shows again. The redraw
// throttle runs on a clock the test steps, and its timer's step is called by
// hand.
TEST_F(TrendChartLook, NewPointsAppearWithoutBeingAsked)
{
    const QColor area(255, 255, 128);
    qint64 now = 0;
    RefreshThrottle *redraw = chart->redrawThrottle();
    redraw->setClock([&] { return now; });
    QCoreApplication::processEvents(); // whatever the set-up left queued
    const int before = count(shot("chart-before-new-points"), area);
    EXPECT_FALSE(redraw->pending());
    auto addPoints = [this](int n) {
        for (int i = 0; i < n; ++i) {
            chart->appendSeries1(3900);
            chart->followLastPage();
            chart->appendSeries2(3900);
        }
    };
    addPoints(20); // points 349..368, still on the last page
    EXPECT_TRUE(redraw->pending());
    // Within half a second of the last redraw the picture stays as it was.
    QCoreApplication::processEvents();
    now += 400;
    redraw->serve();
    EXPECT_TRUE(redraw->pending());
    EXPECT_EQ(count(chart->grab().toImage(), area), before);
    now += 100;
    redraw->serve();
    EXPECT_FALSE(redraw->pending());
    const int live = count(chart->grab().toImage(), area);
    EXPECT_GT(live, before + 1000);

    chart->hide();
    addPoints(20);
    chart->show();
    const int caughtUp = count(chart->grab().toImage(), area);
    EXPECT_GT(caughtUp, live + 1000);
}

} // namespace
