#include "protocol/FrameEncoder.h"
#include "acquisition/MeterSession.h"
#include "base/MessageSink.h"
#include "protocol/MeterDecoder.h"
#include "chart/TrendChart.h"

#include "TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <qcustomplot.h>

#include <gtest/gtest.h>

namespace {

// The decoders' tail forwarded to a chart, as the window does it.
class TrendChartTest : public testing::Test
{
protected:
    TrendChartTest()
    {
        window.resize(700, 500);
        chart = new TrendChart(&window);
        menu = new QMenu(&window);
        actions = chart->addMenuActions(menu);
    }

    template <typename T = QWidget>
    T *control(const char *name) const
    {
        return chart->findChild<T *>(QLatin1String(name));
    }
    QString pageLabel() const { return control<QToolButton>("Bt10")->text(); }
    void click(const char *name) { QTest::mouseClick(control(name), Qt::LeftButton); }

    // One reading through the tail's chart steps, in the tail's order.
    void reading(double value)
    {
        chart->appendSeries1(value);
        if (chart->pager().followLastPage())
            chart->followLastPage();
        chart->appendSeries2(value);
    }

    // Keys of the points the plot holds for the series on show.
    std::pair<double, double> plottedKeys() const
    {
        const auto data = chart->seriesGraph(chart->shownSeries())->data();
        if (data->isEmpty())
            return {-1, -1};
        return {data->constBegin()->key, (data->constEnd() - 1)->key};
    }

    RecordingMessageSink sink;
    QWidget window;
    TrendChart *chart = nullptr;
    QMenu *menu = nullptr;
    TrendChart::MenuActions actions;
};

TEST_F(TrendChartTest, ControlsSitAtTheirPlacesWithTheirTexts)
{
    struct Expect { const char *name; QRect geometry; const char *hint; };
    const Expect expects[] = {
        {"Bevel1", {2, 2, 40, 20}, ""},
        {"BtFill", {5, 5, 44, 17}, "Graphic Fill"},
        {"Maxrecord", {48, 3, 41, 21}, ""},
        {"BtNew", {91, 3, 35, 21}, "記録消去"},
        {"BtFirst", {163, 3, 25, 21}, "先頭"},
        {"BTPrevious", {187, 3, 25, 21}, "前へ"},
        {"Bt10", {211, 3, 25, 21}, "ページ数"},
        {"BtNext", {235, 3, 25, 21}, "次ぎ"},
        {"BTlast", {259, 3, 25, 21}, "末尾"},
        {"TbFd", {288, 3, 25, 25}, "グラフ拡大"},
        {"TbSx", {288, 3, 25, 25}, "戻る"},
    };
    EXPECT_EQ(chart->objectName(), QStringLiteral("Chtshow"));
    EXPECT_EQ(chart->geometry(), QRect(292, 173, 320, 233));
    for (const Expect &e : expects) {
        QWidget *w = control(e.name);
        ASSERT_NE(w, nullptr) << e.name;
        EXPECT_EQ(w->geometry(), e.geometry) << e.name;
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(e.hint)) << e.name;
    }
    EXPECT_EQ(control("BtSave")->toolTip(), QDir::homePath() + QStringLiteral("/databmp.bmpに保存"));
    EXPECT_EQ(control<QCheckBox>("BtFill")->text(), QStringLiteral("フル"));
    EXPECT_TRUE(control<QCheckBox>("BtFill")->isChecked());
    EXPECT_EQ(control<QLineEdit>("Maxrecord")->text(), QStringLiteral("100"));
    EXPECT_EQ(pageLabel(), QStringLiteral("1"));
    EXPECT_FALSE(control("TbFd")->isHidden());
    EXPECT_TRUE(control("TbSx")->isHidden());
    auto *combo = control<QComboBox>("ComboBox1");
    EXPECT_TRUE(combo->isHidden());
    EXPECT_EQ(combo->itemText(0), QStringLiteral("atile"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("btile"));
    EXPECT_TRUE(actions.Fill->isChecked());

    QCustomPlot *plot = chart->plot();
    EXPECT_EQ(plot->yAxis->range().lower, -4100);
    EXPECT_EQ(plot->yAxis->range().upper, 4100);
    EXPECT_EQ(plot->yAxis->basePen().style(), Qt::DashLine);
    EXPECT_EQ(plot->yAxis->basePen().color(), QColor(0, 64, 128));
    EXPECT_FALSE(plot->legend->visible());
    EXPECT_EQ(chart->seriesGraph(TrendChart::Series2Index)->brush().color(), QColor(255, 255, 128));
    EXPECT_EQ(chart->seriesGraph(TrendChart::Series2Index)->pen().color(), QColor(0, 128, 255));
    EXPECT_EQ(chart->seriesGraph(TrendChart::Series1Index)->pen().color(), QColor(128, 255, 0));
    EXPECT_EQ(plot->cursor().shape(), Qt::CrossCursor);
}

// The area series is counted before it gets its point; the line series
// after. The sample point of the cleared chart counts.
TEST_F(TrendChartTest, FollowingMovesToPageTwoAtThe101stOr102ndPoint)
{
    for (const bool area : {false, true}) {
        SCOPED_TRACE(area ? "area" : "line");
        control<QCheckBox>("BtFill")->setChecked(area);
        chart->btFillClick();
        chart->BtNewClick();
        chart->BtFirstClick();
        chart->BTlastClick(); // follow again, from page 1
        for (int i = 1; i <= 99; ++i)
            reading(i);
        EXPECT_EQ(chart->shownCount(), 100);
        EXPECT_EQ(chart->pager().page(), 1);
        reading(100); // the 101st point
        EXPECT_EQ(chart->pager().page(), area ? 1 : 2);
        EXPECT_EQ(pageLabel(), area ? QStringLiteral("1") : QStringLiteral("2"));
        reading(101); // the 102nd
        EXPECT_EQ(chart->pager().page(), 2);
        EXPECT_EQ(pageLabel(), QStringLiteral("2"));
        // Page 2 shows points 100 and 101, on an axis of 100 positions.
        EXPECT_EQ(plottedKeys(), std::make_pair(100.0, 101.0));
        EXPECT_EQ(chart->plot()->xAxis->range().lower, 100);
        EXPECT_EQ(chart->plot()->xAxis->range().upper, 199);
    }
}

TEST_F(TrendChartTest, FirstReadingAfterAClearGetsXOne)
{
    for (int i = 0; i < 5; ++i)
        reading(10 * i);
    click("BtNew");
    EXPECT_EQ(chart->data().count(0), 1);
    EXPECT_EQ(chart->data().count(1), 1);
    reading(1234);
    const auto data = chart->seriesGraph(TrendChart::Series2Index)->data();
    ASSERT_EQ(data->size(), 2);
    EXPECT_EQ((data->constBegin() + 1)->key, 1.0);
    EXPECT_EQ((data->constBegin() + 1)->value, 1234.0);
    EXPECT_TRUE(chart->seriesGraph(TrendChart::Series2Index)->visible());
    EXPECT_FALSE(chart->seriesGraph(TrendChart::Series1Index)->visible());
}

// The buttons, clicked, page through 350 points; any command but Last
// stops the chart from following the readings.
TEST_F(TrendChartTest, PagingThroughTheButtons)
{
    for (int i = 1; i < 350; ++i)
        reading(i);
    EXPECT_EQ(chart->pager().page(), 4);
    EXPECT_EQ(plottedKeys(), std::make_pair(300.0, 349.0));

    click("BtFirst");
    EXPECT_EQ(pageLabel(), QStringLiteral("1"));
    EXPECT_FALSE(control("BtFirst")->isEnabled());
    EXPECT_FALSE(control("BTPrevious")->isEnabled());
    EXPECT_EQ(plottedKeys(), std::make_pair(0.0, 99.0));
    click("BtNext");
    click("BtNext");
    EXPECT_EQ(pageLabel(), QStringLiteral("3"));
    EXPECT_TRUE(control("BtFirst")->isEnabled());
    EXPECT_EQ(plottedKeys(), std::make_pair(200.0, 299.0));

    // Not following: a reading stays off the page on show.
    reading(350);
    EXPECT_EQ(chart->pager().page(), 3);
    EXPECT_EQ(plottedKeys(), std::make_pair(200.0, 299.0));

    actions.Next->trigger();
    EXPECT_EQ(pageLabel(), QStringLiteral("4"));
    click("BtNext"); // last page: no move
    EXPECT_EQ(pageLabel(), QStringLiteral("4"));
    EXPECT_FALSE(control("BtNext")->isEnabled());
    EXPECT_FALSE(control("BTlast")->isEnabled());
    EXPECT_EQ(plottedKeys(), std::make_pair(300.0, 350.0));

    actions.First->trigger();
    actions.Last->trigger();
    EXPECT_TRUE(chart->pager().followLastPage());
    for (int i = 0; i < 60; ++i)
        reading(i);
    EXPECT_EQ(pageLabel(), QStringLiteral("5"));
    EXPECT_EQ(plottedKeys(), std::make_pair(400.0, 410.0));
    // The plot holds one page, never the whole measurement.
    EXPECT_EQ(chart->seriesGraph(TrendChart::Series2Index)->data()->size(), 11);
    EXPECT_EQ(chart->seriesGraph(TrendChart::Series1Index)->data()->size(), 0);
}

TEST_F(TrendChartTest, PageSizeMessagesAndLimits)
{
    auto *field = control<QLineEdit>("Maxrecord");
    field->setText(QStringLiteral("5"));
    EXPECT_EQ(sink.messages, QStringList{QStringLiteral("10以下は入力できません")});
    EXPECT_EQ(field->text(), QStringLiteral("10"));
    EXPECT_EQ(chart->pager().pointsPerPage(), 10);

    sink.messages.clear();
    field->setText(QStringLiteral("99999999"));
    EXPECT_TRUE(sink.messages.isEmpty());
    EXPECT_EQ(chart->pager().pointsPerPage(), 99999999);

    // Refused once, with one message, and the page size stays.
    field->setText(QStringLiteral("100000000"));
    EXPECT_EQ(sink.messages, QStringList{QStringLiteral("100000000以上は入力できません")});
    EXPECT_EQ(field->text(), QStringLiteral("100000000"));
    EXPECT_EQ(chart->pager().pointsPerPage(), 99999999);

    // Typed: a digit more on the refused text, letters never reach the field.
    sink.messages.clear();
    field->setFocus();
    field->end(false);
    QTest::keyClicks(field, QStringLiteral("0x"));
    EXPECT_EQ(sink.messages, QStringList{QStringLiteral("100000000以上は入力できません")});
    EXPECT_EQ(field->text(), QStringLiteral("100000000"));

    field->clear();
    EXPECT_EQ(sink.errors, QStringList{invalidIntegerText(QString())});
    EXPECT_EQ(sink.errors.first(), QStringLiteral("'' is not a valid integer value"));
    EXPECT_EQ(chart->pager().pointsPerPage(), 99999999);
    // Typing into the empty field: "5" is refused and becomes "10" at
    // once, so the "0" that follows makes it 100.
    sink.messages.clear();
    QTest::keyClicks(field, QStringLiteral("50"));
    EXPECT_EQ(sink.messages, QStringList{QStringLiteral("10以下は入力できません")});
    EXPECT_EQ(field->text(), QStringLiteral("100"));
    EXPECT_EQ(chart->pager().pointsPerPage(), 100);
}

// A larger page size moves the chart back to the new last page; Bt10
// keeps the number it had.
TEST_F(TrendChartTest, LargerPagesMoveToTheNewLastPage)
{
    for (int i = 1; i < 1000; ++i)
        reading(i % 100);
    ASSERT_EQ(chart->pager().page(), 10);
    control<QLineEdit>("Maxrecord")->setText(QStringLiteral("300"));
    EXPECT_EQ(chart->pager().page(), 4);
    EXPECT_EQ(pageLabel(), QStringLiteral("10"));
    EXPECT_EQ(plottedKeys(), std::make_pair(900.0, 999.0));
    EXPECT_EQ(chart->plot()->xAxis->range().upper, 1199);
    // The next reading, followed, rewrites the label.
    reading(5);
    EXPECT_EQ(pageLabel(), QStringLiteral("4"));
}

TEST_F(TrendChartTest, EnlargeAndRestoreReturnExactlyToTheFormerBounds)
{
    chart->setGeometry(292, 191, 398, 252);
    const QSize outer = window.frameGeometry().size();
    click("TbFd");
    EXPECT_EQ(chart->geometry(), QRect(2, 28, outer.width() - 12, outer.height() - 85));
    EXPECT_TRUE(control("TbFd")->isHidden());
    EXPECT_FALSE(control("TbSx")->isHidden());
    EXPECT_EQ(chart->savedChartBounds(), QRect(292, 191, 398, 252));
    click("TbSx");
    EXPECT_EQ(chart->geometry(), QRect(292, 191, 398, 252));
    EXPECT_FALSE(control("TbFd")->isHidden());
    EXPECT_TRUE(control("TbSx")->isHidden());

    // The window's resize restores an enlarged chart first, and leaves a
    // chart in its place alone.
    chart->TbFdClick();
    chart->restoreIfEnlarged();
    EXPECT_EQ(chart->geometry(), QRect(292, 191, 398, 252));
    EXPECT_FALSE(chart->isEnlarged());
    chart->move(292, 60); // a very small window puts the chart high up
    chart->restoreIfEnlarged();
    EXPECT_EQ(chart->geometry(), QRect(292, 60, 398, 252));
}

TEST_F(TrendChartTest, FillChoiceFromTheBoxAndTheMenu)
{
    auto *fill = control<QCheckBox>("BtFill");
    QTest::mouseClick(fill, Qt::LeftButton, {}, QPoint(6, fill->height() / 2));
    EXPECT_FALSE(fill->isChecked());
    EXPECT_FALSE(actions.Fill->isChecked());
    EXPECT_EQ(chart->shownSeries(), TrendChart::Series1Index);

    actions.Fill->trigger();
    EXPECT_TRUE(fill->isChecked());
    EXPECT_TRUE(actions.Fill->isChecked());
    EXPECT_EQ(chart->shownSeries(), TrendChart::Series2Index);
    actions.Fill->trigger();
    EXPECT_FALSE(fill->isChecked());
    EXPECT_FALSE(actions.Fill->isChecked());
    EXPECT_EQ(chart->shownSeries(), TrendChart::Series1Index);
    EXPECT_TRUE(chart->seriesGraph(TrendChart::Series1Index)->visible());
    EXPECT_FALSE(chart->seriesGraph(TrendChart::Series2Index)->visible());

    // A clear keeps the choice.
    actions.New->trigger();
    EXPECT_EQ(chart->shownSeries(), TrendChart::Series1Index);
    EXPECT_EQ(control<QComboBox>("ComboBox1")->currentIndex(), 0);
}

TEST_F(TrendChartTest, SaveAsksTheFileCommandsAndWritesTheChartsSize)
{
    int requests = 0;
    QObject::connect(chart, &TrendChart::saveRequested, [&] { ++requests; });
    click("BtSave");
    actions.Save->trigger();
    EXPECT_EQ(requests, 2);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("databmp.bmp"));
    ASSERT_TRUE(chart->saveBitmap(path));
    const QImage image(path, "BMP");
    EXPECT_EQ(image.size(), chart->size());
    EXPECT_FALSE(chart->saveBitmap(dir.filePath(QStringLiteral("missing/databmp.bmp"))));
}

// Frames through the real decoder: the first frame clears the chart, each
// frame appends to Series1, follows, then appends to Series2, and the
// frequency readings widen the value axis.
TEST_F(TrendChartTest, DecodedFramesReachTheChartInTheTailsOrder)
{
    MeterSession session;
    chart->connectTo(session);
    MeterDecoder &decoder = *session.decoder();
    auto frame = [&](const std::string &digits, bool hertz = false, bool volt = true) {
        decoder.LcdDisplayAlda(
            FrameEncoder::frameHexOf(FrameEncoder::encodeAlda({.digits = digits, .volt = volt, .hertz = hertz})));
    };
    for (int i = 0; i < 5; ++i)
        reading(7); // before the first frame: cleared by it
    for (int i = 1; i <= 100; ++i)
        frame(QString::number(1000 + i).toStdString());
    // 101 points on Series2, counted before its last one: still page 1.
    EXPECT_EQ(chart->data().count(0), 101);
    EXPECT_EQ(chart->data().count(1), 101);
    EXPECT_EQ(chart->data().value(0, 1), 1001.0f);
    EXPECT_EQ(pageLabel(), QStringLiteral("1"));
    frame("1101");
    EXPECT_EQ(pageLabel(), QStringLiteral("2"));
    EXPECT_EQ(plottedKeys(), std::make_pair(100.0, 101.0));

    // Paging off stops the following in the decoder's state too.
    click("BtFirst");
    EXPECT_FALSE(decoder.state().FollowLastPage);
    frame("1102");
    EXPECT_EQ(pageLabel(), QStringLiteral("1"));
    click("BTlast");
    EXPECT_TRUE(decoder.state().FollowLastPage);

    // Unticking the fill: the next scale reset keeps the line.
    click("BtFill");
    EXPECT_FALSE(decoder.state().BtFill);
    frame(" 500", true, false);
    EXPECT_EQ(chart->leftAxisMinimum(), -5000);
    EXPECT_EQ(chart->leftAxisMaximum(), 5000);
    EXPECT_EQ(chart->data().count(1), 2);
    EXPECT_EQ(chart->shownSeries(), TrendChart::Series1Index);
    frame("1234");
    EXPECT_EQ(chart->leftAxisMinimum(), -4000);
    EXPECT_EQ(chart->plot()->yAxis->range().upper, 4000);
}

// Dragging a rectangle zooms into it; dragging leftwards or a double click
// goes back to the whole page.
TEST_F(TrendChartTest, RectangleZoomAndBack)
{
    window.show();
    for (int i = 1; i < 150; ++i)
        reading(i * 10);
    QCustomPlot *plot = chart->plot();
    plot->replot();
    const QRect r = plot->axisRect()->rect();
    const QPoint from = r.center() - QPoint(r.width() / 4, r.height() / 4);
    const QPoint to = r.center() + QPoint(r.width() / 4, r.height() / 4);
    QTest::mousePress(plot, Qt::LeftButton, {}, from);
    QTest::mouseMove(plot, to);
    QTest::mouseRelease(plot, Qt::LeftButton, {}, to);
    EXPECT_GT(plot->xAxis->range().lower, 110);
    EXPECT_LT(plot->xAxis->range().upper, 190);
    EXPECT_LT(plot->yAxis->range().size(), 8200 * 0.75);

    QTest::mouseDClick(plot, Qt::LeftButton, {}, r.center());
    EXPECT_EQ(plot->xAxis->range().lower, 100);
    EXPECT_EQ(plot->xAxis->range().upper, 199);
    EXPECT_EQ(plot->yAxis->range().lower, -4100);

    QTest::mousePress(plot, Qt::LeftButton, {}, from);
    QTest::mouseMove(plot, to);
    QTest::mouseRelease(plot, Qt::LeftButton, {}, to);
    QTest::mousePress(plot, Qt::LeftButton, {}, to);
    QTest::mouseMove(plot, from);
    QTest::mouseRelease(plot, Qt::LeftButton, {}, from);
    EXPECT_EQ(plot->xAxis->range().upper, 199);
    EXPECT_EQ(plot->yAxis->range().upper, 4100);
}

// On the largest page the plot holds runs of extremes; readings appended
// while following give the same points as loading the page afresh.
TEST_F(TrendChartTest, LargestPageHoldsRunsOfExtremes)
{
    for (long long i = 1; i < 300000; ++i)
        reading(double((i * 7919) % 8001 - 4000));
    control<QLineEdit>("Maxrecord")->setText(QStringLiteral("99999999"));
    EXPECT_EQ(chart->pager().page(), 1);
    // A run's first point that stays its highest must be replaced, not kept
    // twice: runs are 24415 points long on this page.
    const std::int64_t run = (99999999 + ChartPageView::MaxBuckets - 1) / ChartPageView::MaxBuckets;
    for (long long i = 0; i < 50000; ++i) {
        const std::int64_t index = chart->data().count(TrendChart::Series2Index);
        reading(index % run == 0 ? 4090.0 : double((i * 104729) % 8001 - 4000));
    }
    const auto plotted = chart->seriesGraph(TrendChart::Series2Index)->data();
    std::vector<std::pair<double, double>> appended;
    for (auto it = plotted->constBegin(); it != plotted->constEnd(); ++it)
        appended.emplace_back(it->key, it->value);
    EXPECT_LE(appended.size(), std::size_t(2 * ChartPageView::MaxBuckets));
    chart->ShowSeries(TrendChart::Series2Index);
    std::vector<std::pair<double, double>> loaded;
    for (auto it = plotted->constBegin(); it != plotted->constEnd(); ++it)
        loaded.emplace_back(it->key, it->value);
    EXPECT_EQ(appended, loaded);
}

} // namespace
