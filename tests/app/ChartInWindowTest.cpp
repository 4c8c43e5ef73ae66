// The chart inside the main window: the menu, the decoders' chart calls in
// the tail's order, start-up's reset, and the resize of an enlarged chart.
#include "protocol/FrameEncoder.h"
#include "app/ResizeRules.h"
#include "app/TFCOMM.h"
#include "protocol/MeterDecoder.h"
#include "chart/TrendChart.h"
#include "store/LogTable.h"

#include "TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class ChartInWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid()) << m_folder.error().toStdString();
        m_window = std::make_unique<TFCOMM>();
        m_window->show();
        chart = m_window->findChild<TrendChart *>(QStringLiteral("Chtshow"));
        ASSERT_NE(chart, nullptr);
    }
    void TearDown() override
    {
        m_window.reset();
    }

    void frame(const char *digits, bool hertz = false)
    {
        m_window->decoder()->LcdDisplayAlda(FrameEncoder::frameHexOf(FrameEncoder::encodeAlda(
            {.digits = digits, .dc = !hertz, .autoRange = true, .volt = !hertz, .hertz = hertz})));
    }
    QString pageLabel() const { return chart->findChild<QToolButton *>(QStringLiteral("Bt10"))->text(); }
    QAction *action(const char *name) const { return m_window->findChild<QAction *>(QLatin1String(name)); }
    void resizeWindow(const QSize &size)
    {
        m_window->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->size() == size; }));
        QCoreApplication::processEvents(); // what the platform says of the new size
    }

    RecordingMessageSink m_sink;
    LogTableFolder m_folder;
    std::unique_ptr<TFCOMM> m_window;
    TrendChart *chart = nullptr;
};

TEST_F(ChartInWindow, StartsClearedOnTheAreaSeries)
{
    EXPECT_TRUE(m_sink.errors.isEmpty()) << m_sink.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(chart->parentWidget(), m_window->centralWidget());
    EXPECT_EQ(chart->x(), 292);
    EXPECT_EQ(chart->data().count(0), 1);
    EXPECT_EQ(chart->data().count(1), 1);
    EXPECT_EQ(chart->shownSeries(), TrendChart::Series2Index);
    EXPECT_TRUE(chart->pager().followLastPage());
    EXPECT_TRUE(m_window->readingState().FollowLastPage);
    EXPECT_EQ(pageLabel(), QStringLiteral("1"));
    EXPECT_TRUE(action("Fill")->isChecked());
}

// Frames decoded by the window reach the chart: Series1, the follow with
// Bt10, Series2; the area series moves to page 2 at the 102nd point.
TEST_F(ChartInWindow, DecodedFramesFollowTheLastPage)
{
    for (int i = 1; i <= 100; ++i)
        frame(QString::number(1000 + i).toLatin1().constData());
    EXPECT_EQ(chart->data().count(1), 101);
    EXPECT_EQ(pageLabel(), QStringLiteral("1"));
    frame("2000");
    EXPECT_EQ(pageLabel(), QStringLiteral("2"));
    EXPECT_EQ(chart->data().value(0, 101), 2000.0f);

    action("First")->trigger();
    EXPECT_FALSE(m_window->readingState().FollowLastPage);
    frame("2001");
    EXPECT_EQ(pageLabel(), QStringLiteral("1"));
    action("Last")->trigger();
    EXPECT_EQ(pageLabel(), QStringLiteral("2"));

    // The menu's データー数 switches to the line and back, BtFill with it.
    action("Fill")->trigger();
    EXPECT_FALSE(chart->fillChecked());
    EXPECT_FALSE(m_window->readingState().BtFill);
    EXPECT_EQ(chart->shownSeries(), TrendChart::Series1Index);
    // RepeatSet's click re-applies the choice and changes nothing.
    QTest::mouseClick(m_window->findChild<QCheckBox *>(QStringLiteral("RepeatSet")), Qt::LeftButton);
    EXPECT_EQ(chart->shownSeries(), TrendChart::Series1Index);

    // A frequency reading: new unit, the chart starts afresh, the axis widens.
    frame(" 500", true);
    EXPECT_EQ(chart->data().count(1), 2);
    EXPECT_EQ(chart->leftAxisMaximum(), 5000);
    EXPECT_EQ(chart->shownSeries(), TrendChart::Series1Index);
    action("New")->trigger();
    EXPECT_EQ(chart->data().count(0), 1);
}

// Resizing the window with the chart enlarged puts it back first, then the
// resize rules size it as usual.
TEST_F(ChartInWindow, ResizeRestoresAnEnlargedChartFirst)
{
    resizeWindow(QSize(700, 520));
    const QRect normal = chart->geometry();
    const QSize outer = m_window->frameGeometry().size();
    QTest::mouseClick(chart->findChild<QToolButton *>(QStringLiteral("TbFd")), Qt::LeftButton);
    EXPECT_EQ(chart->geometry(), QRect(2, 28, outer.width() - 12, outer.height() - 85));
    QTest::mouseClick(chart->findChild<QToolButton *>(QStringLiteral("TbSx")), Qt::LeftButton);
    EXPECT_EQ(chart->geometry(), normal);

    chart->TbFdClick();
    resizeWindow(QSize(760, 560));
    const QSize now = m_window->frameGeometry().size();
    const ResizeLayout l = resizeLayout(now.width(), now.height());
    EXPECT_FALSE(chart->isEnlarged());
    EXPECT_EQ(chart->geometry(), QRect(292, l.ChtshowTop, l.ChtshowWidth, l.ChtshowHeight));
    EXPECT_FALSE(chart->findChild<QToolButton *>(QStringLiteral("TbFd"))->isHidden());
    EXPECT_TRUE(chart->findChild<QToolButton *>(QStringLiteral("TbSx"))->isHidden());
}

} // namespace
