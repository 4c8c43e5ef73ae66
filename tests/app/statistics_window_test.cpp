// 記録 > 統計 in the real window: frames played into the window's session
// reach the statistics through the log as they reach the panel; the window
// beside it shows them, follows them on its timer, copies them for a
// spreadsheet, and shows the whole log's rebuild as it goes.
#include "protocol/FrameEncoder.h"
#include "acquisition/MeterSession.h"
#include "app/TFCOMM.h"
#include "recording/MeasurementStatistics.h"
#include "recording/StatisticsTable.h"
#include "windows/StatisticsWindow.h"
#include "store/LogTable.h"

#include "PtyPair.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

void play(TFCOMM &w, const FrameEncoder::Bytes &frame)
{
    w.session()->receive(frame.data(), frame.size());
}

FrameEncoder::Bytes dcVolts(const char *digits)
{
    return FrameEncoder::encodeAlda({.digits = digits, .point = 2, .dc = true, .autoRange = true, .volt = true});
}

FrameEncoder::Bytes kiloOhms(const char *digits)
{
    return FrameEncoder::encodeAlda({.digits = digits, .point = 1, .autoRange = true, .kilo = true, .ohm = true});
}

QString cell(const StatisticsWindow &window, StatisticsTable::Row row, int column)
{
    const QTableWidgetItem *item = window.figures()->item(row, column);
    return item ? item->text() : QString();
}

class StatisticsWindowTest : public WindowFixture
{
};

} // namespace

TEST_F(StatisticsWindowTest, OpensFromTheRecordMenuAfterItsStoredItems)
{
    TFCOMM w;
    w.show();
    const QList<QAction *> items = w.findChild<QMenu *>(QStringLiteral("Record1"))->actions();
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[items.size() - 3]->objectName(), QStringLiteral("limitess"));
    EXPECT_TRUE(items[items.size() - 2]->isSeparator());
    QAction *statistics = items.last();
    EXPECT_EQ(statistics->text(), QStringLiteral("統計"));
    EXPECT_EQ(statistics->objectName(), QStringLiteral("Statistics1"));

    EXPECT_EQ(w.statisticsWindow(), nullptr);
    statistics->trigger();
    StatisticsWindow *window = w.statisticsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("統計"));
    // Readings keep reaching the main window while it is open.
    EXPECT_TRUE(w.isEnabled());
    window->close();
    statistics->trigger();
    EXPECT_EQ(w.statisticsWindow(), window); // the same window again
    EXPECT_TRUE(window->isVisible());
}

TEST_F(StatisticsWindowTest, FollowsTheReadingsOnItsTimerAndCopiesForASpreadsheet)
{
    TFCOMM w;
    w.show();
    w.Statistics1Click();
    StatisticsWindow &window = *w.statisticsWindow();
    EXPECT_GE(window.refreshTimer()->interval(), 500); // at most twice a second
    EXPECT_TRUE(window.refreshTimer()->isActive());

    play(w, dcVolts("1234"));
    play(w, dcVolts("1236"));
    play(w, dcVolts("1238"));
    play(w, kiloOhms("3300")); // a change of unit: the span starts again
    play(w, kiloOhms("3310"));
    play(w, FrameEncoder::encodeAlda({.digits = "    ", .point = 1, .kilo = true, .ohm = true})); // blank

    // Nothing is drawn between two ticks of the window's timer.
    EXPECT_EQ(cell(window, StatisticsTable::RowCount, 0), QStringLiteral("0"));
    window.refresh();

    EXPECT_EQ(window.figures()->horizontalHeaderItem(0)->text(), QStringLiteral("単位・レンジ変更以降"));
    EXPECT_EQ(cell(window, StatisticsTable::RowUnit, 0), QStringLiteral("kΩ"));
    EXPECT_EQ(cell(window, StatisticsTable::RowCount, 0), QStringLiteral("2"));
    EXPECT_EQ(cell(window, StatisticsTable::RowMean, 0), QStringLiteral("3.3050 kΩ"));
    EXPECT_EQ(cell(window, StatisticsTable::RowMinimum, 0), QStringLiteral("3.300 kΩ"));
    EXPECT_EQ(cell(window, StatisticsTable::RowMinimumNo, 0), QStringLiteral("4"));
    EXPECT_EQ(cell(window, StatisticsTable::RowWithoutNumber, 0), QStringLiteral("1"));

    ASSERT_EQ(window.figures()->columnCount(), 3);
    EXPECT_EQ(window.figures()->horizontalHeaderItem(1)->text(), QStringLiteral("記録全体"));
    EXPECT_EQ(cell(window, StatisticsTable::RowUnit, 1), QStringLiteral("V DC"));
    EXPECT_EQ(cell(window, StatisticsTable::RowCount, 1), QStringLiteral("3"));
    EXPECT_EQ(cell(window, StatisticsTable::RowMean, 1), QStringLiteral("12.360 V"));
    EXPECT_EQ(cell(window, StatisticsTable::RowDeviation, 1), QStringLiteral("20.0 mV"));
    EXPECT_EQ(cell(window, StatisticsTable::RowMaximumNo, 1), QStringLiteral("3"));
    EXPECT_EQ(cell(window, StatisticsTable::RowUnit, 2), QStringLiteral("Ω"));
    EXPECT_EQ(cell(window, StatisticsTable::RowCount, 2), QStringLiteral("2"));
    EXPECT_FALSE(window.progress()->isVisible());

    QTest::mouseClick(window.copyButton(), Qt::LeftButton);
    const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), int(StatisticsTable::RowCountOfRows) + 1);
    EXPECT_EQ(lines[0], QStringLiteral("\t単位・レンジ変更以降\t記録全体\t記録全体"));
    EXPECT_EQ(lines[1 + StatisticsTable::RowUnit], QStringLiteral("単位\tkΩ\tV DC\tΩ"));
    EXPECT_EQ(lines[1 + StatisticsTable::RowCount], QStringLiteral("件数\t2\t3\t2"));
    EXPECT_EQ(lines[1 + StatisticsTable::RowMean], QStringLiteral("平均\t3.3050 kΩ\t12.360 V\t3.3050 kΩ"));

    // 記録消去: the whole log starts again, the span is the panel's and stays.
    QTest::mouseClick(w.findChild<QToolButton *>(QStringLiteral("RecordNew")), Qt::LeftButton);
    window.refresh();
    ASSERT_EQ(window.figures()->columnCount(), 2);
    EXPECT_EQ(cell(window, StatisticsTable::RowCount, 1), QStringLiteral("0"));
    EXPECT_EQ(cell(window, StatisticsTable::RowCount, 0), QStringLiteral("2"));
}

// A log table that already holds rows: the window shows the rebuild's
// progress until the rows read in the background arrive.
TEST_F(StatisticsWindowTest, ShowsTheRebuildOfTheWholeLogAsItGoes)
{
    std::vector<LogRow> rows;
    for (int i = 0; i < 50000; ++i)
        rows.push_back(LogRow{i + 1, QStringLiteral("12:00:00"), QStringLiteral("DC"),
                              QString::number(1.0 + (i % 3) * 0.001, 'f', 3), 1000.0 + i % 3, QStringLiteral("V"),
                              QStringLiteral("AUTO")});
    ASSERT_TRUE(writeLogFile(m_folder.filePath(QStringLiteral("Bremladb.db")), rows));
    TFCOMM w;
    w.show();
    // The rows are being read; nothing has yet returned to the event loop.
    ASSERT_TRUE(w.statistics()->rebuilding());
    w.Statistics1Click();
    StatisticsWindow &window = *w.statisticsWindow();
    EXPECT_TRUE(window.progress()->isVisible());
    EXPECT_TRUE(cell(window, StatisticsTable::RowCount, 1).startsWith(QStringLiteral("集計中")));

    ASSERT_TRUE(waitUntil([&] { return !w.statistics()->rebuilding(); }, 60000));
    window.refresh();
    EXPECT_FALSE(window.progress()->isVisible());
    EXPECT_EQ(cell(window, StatisticsTable::RowCount, 1), QStringLiteral("50000"));
    EXPECT_EQ(cell(window, StatisticsTable::RowMean, 1), QStringLiteral("1.0010 V"));
    EXPECT_EQ(cell(window, StatisticsTable::RowMaximum, 1), QStringLiteral("1.002 V"));
    EXPECT_EQ(cell(window, StatisticsTable::RowMaximumNo, 1), QStringLiteral("3"));
    EXPECT_TRUE(m_sink.errors.isEmpty()) << m_sink.errors.join(QLatin1Char('\n')).toStdString();
}
