// The statistics beside a real log and log table: figures kept reading by
// reading while logging agree with those read back from the saved table in
// the background; a clear and an open start the whole log again.
#include "protocol/ReadingState.h"
#include "recording/MeasurementLog.h"
#include "recording/MeasurementStatistics.h"
#include "recording/StatisticsTable.h"
#include "store/LogTable.h"

#include "PtyPair.h"
#include "StatisticsTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

namespace {

CurrentReading readingOf(const std::array<std::string, 4> &row)
{
    CurrentReading r;
    r.ReadingModeText = row[1];
    r.ReadingValueText = row[2];
    r.ReadingUnitText = row[3];
    r.ReadingAutoText = "AUTO";
    r.ReadingNumber = static_cast<float>(numberOf(row[2]));
    return r;
}

// A log table with its log and statistics, wired as the window wires them.
struct Logging
{
    explicit Logging(const Limits::Settings &limits)
        : statistics(&table)
    {
        statistics.setLimits(limits);
        log.setTable(&table);
        log.RepeatSet = false;
        log.limitessClick();
        QObject::connect(&log, &MeasurementLog::readingTaken, &statistics, &MeasurementStatistics::readingTaken);
    }

    bool open(const QString &path)
    {
        if (!table.open(path))
            return false;
        statistics.tableChanged();
        return true;
    }

    void logRows(const std::vector<std::array<std::string, 4>> &rows)
    {
        for (const auto &row : rows)
            log.INDataToTable(readingOf(row));
    }

    bool waitForFigures()
    {
        return waitUntil([this] { return !statistics.rebuilding(); }, 60000);
    }

    LogTable table;
    MeasurementLog log;
    MeasurementStatistics statistics;
};

class MeasurementStatisticsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString newTable(const char *name)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(LogTable::createFile(path, nullptr));
        return path;
    }

    // A table file holding `rows`, written as the save command writes one.
    QString tableWith(const char *name, const std::vector<std::array<std::string, 4>> &rows)
    {
        std::vector<LogRow> logRows;
        int no = 0;
        for (const auto &r : rows)
            logRows.push_back(LogRow{++no, QString::fromStdString(r[0]), QString::fromStdString(r[1]),
                                     QString::fromStdString(r[2]), numberOf(r[2]), QString::fromStdString(r[3]),
                                     QStringLiteral("AUTO")});
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(writeLogFile(path, logRows));
        return path;
    }

    RecordingMessageSink sink;
    QTemporaryDir dir;
    const Limits::Settings limits{1500.0f, -2500.0f, true, true};
};

} // namespace

// A long random stream logged with the figures kept row by row; the saved
// table read back from scratch on the rebuild's thread gives the same
// figures. Logging on into the opened table, the rows read from its file
// and those logged since again make what a read of all of them gives.
TEST_F(MeasurementStatisticsTest, FiguresKeptWhileLoggingAgreeWithTheSavedTableReadAgain)
{
    const auto rows = randomRows(40000, 11);
    Logging live(limits);
    ASSERT_TRUE(live.open(newTable("live.db")));
    EXPECT_FALSE(live.statistics.rebuilding()); // an empty file: nothing to read
    live.logRows({rows.begin(), rows.begin() + 30000});
    ASSERT_EQ(live.table.count(), 30000);
    ASSERT_EQ(live.statistics.wholeLog().rows(), 30000u);
    ASSERT_GT(live.statistics.wholeLog().groups().size(), 5u);
    const QString saved = dir.filePath(QStringLiteral("saved.db"));
    ASSERT_TRUE(live.table.copyTo(saved));

    Logging reopened(limits);
    ASSERT_TRUE(reopened.open(saved));
    EXPECT_TRUE(reopened.statistics.rebuilding());
    EXPECT_EQ(reopened.statistics.rebuildTotal(), 30000);
    ASSERT_TRUE(reopened.waitForFigures());
    EXPECT_TRUE(reopened.statistics.rebuildError().isEmpty()) << reopened.statistics.rebuildError().toStdString();
    EXPECT_EQ(reopened.statistics.rebuildDone(), 30000);
    expectSameFigures(live.statistics.wholeLog(), reopened.statistics.wholeLog());

    reopened.logRows({rows.begin() + 30000, rows.end()});
    const QString savedAgain = dir.filePath(QStringLiteral("saved-again.db"));
    ASSERT_TRUE(reopened.table.copyTo(savedAgain));
    Logging fromScratch(limits);
    ASSERT_TRUE(fromScratch.open(savedAgain));
    ASSERT_TRUE(fromScratch.waitForFigures());
    EXPECT_EQ(fromScratch.statistics.wholeLog().rows(), 40000u);
    expectSameFigures(reopened.statistics.wholeLog(), fromScratch.statistics.wholeLog());
}

// A table whose last row was beyond a limit, opened hours later: the time
// from that row to the first reading logged now is no time beyond.
TEST_F(MeasurementStatisticsTest, TimeBeyondEndsWithTheRowsOfAnOpenedTable)
{
    const Limits::Settings upper{1000.0f, -4002.0f, true, false};
    Logging logging(upper);
    const QString now = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    ASSERT_TRUE(logging.open(tableWith("beyond.db", {{"03:00:00", "DC", "1.200", "V"}, {now.toStdString(), "DC", "1.200", "V"}})));
    ASSERT_TRUE(logging.waitForFigures());
    logging.logRows({{"", "DC", "1.300", "V"}});
    const Statistics::LogFigures all = logging.statistics.wholeLog();
    ASSERT_EQ(all.groups().size(), 1u);
    EXPECT_EQ(all.groups()[0].figures.beyond, 3u);
    EXPECT_EQ(all.groups()[0].figures.beyondMs, 0);
}

// Clearing the log starts the whole-log figures again (even for a row that
// comes before anyone said so); the span since the last range change is the
// panel's and stays.
TEST_F(MeasurementStatisticsTest, ClearStartsTheWholeLogAgainButNotTheSpan)
{
    Logging logging(Limits::Settings{});
    ASSERT_TRUE(logging.open(tableWith("three.db", {{"10:00:00", "DC", "1.000", "V"},
                                                     {"10:00:01", "DC", "2.000", "V"},
                                                     {"10:00:02", "DC", "3.000", "V"}})));
    ASSERT_TRUE(logging.waitForFigures());
    logging.logRows({{"", "DC", "4.000", "V"}, {"", "DC", "5.000", "V"}});
    Statistics::LogFigures before = logging.statistics.wholeLog();
    ASSERT_EQ(before.groups().size(), 1u);
    EXPECT_EQ(before.groups()[0].figures.count, 5u);
    EXPECT_DOUBLE_EQ(before.groups()[0].figures.mean, 3.0);
    // Rows are known by their No: the log numbers its own from 1 on.
    EXPECT_EQ(before.groups()[0].figures.max.row, 2);
    EXPECT_EQ(logging.statistics.span().figures().count, 2u);

    logging.log.RecordNewClick();
    logging.logRows({{"", "DC", "7.000", "V"}});
    const Statistics::LogFigures after = logging.statistics.wholeLog();
    ASSERT_EQ(after.groups().size(), 1u);
    EXPECT_EQ(after.rows(), 1u);
    EXPECT_EQ(after.groups()[0].figures.count, 1u);
    EXPECT_DOUBLE_EQ(after.groups()[0].figures.mean, 7.0);
    EXPECT_EQ(after.groups()[0].figures.min.row, 1); // the first row after the clear
    EXPECT_EQ(logging.statistics.span().figures().count, 3u);

    // Told of the clear at once (as the grid's reset tells the window's
    // statistics), the whole log is empty before any new row.
    logging.log.RecordNewClick();
    logging.statistics.tableChanged();
    EXPECT_TRUE(logging.statistics.wholeLog().groups().empty());
    EXPECT_FALSE(logging.statistics.rebuilding());
}

// An open while the last one's rows are still being read: only the newly
// opened table's figures arrive, and the progress is shown until they do.
TEST_F(MeasurementStatisticsTest, AnOpenDuringARebuildTakesTheNewTable)
{
    const QString big = tableWith("big.db", randomRows(150000, 3));
    const QString small = tableWith("small.db", {{"09:00:00", "", "3.300", "k*"}, {"09:00:02", "", "3.310", "k*"}});
    Logging logging(limits);
    ASSERT_TRUE(logging.open(big));
    ASSERT_TRUE(logging.statistics.rebuilding());
    const StatisticsTable busy = StatisticsTable::of(logging.statistics);
    ASSERT_EQ(busy.columns.size(), 2u);
    EXPECT_TRUE(busy.columns[1][StatisticsTable::RowCount].startsWith(QStringLiteral("集計中")));
    EXPECT_TRUE(busy.wholeLogNote.endsWith(QStringLiteral("/ 150000 行")));

    ASSERT_TRUE(logging.open(small));
    EXPECT_EQ(logging.statistics.rebuildTotal(), 2);
    ASSERT_TRUE(logging.waitForFigures());
    const Statistics::LogFigures figures = logging.statistics.wholeLog();
    ASSERT_EQ(figures.groups().size(), 1u);
    EXPECT_EQ(figures.groups()[0].base, "*");
    EXPECT_EQ(figures.groups()[0].figures.count, 2u);
    EXPECT_DOUBLE_EQ(figures.groups()[0].figures.mean, 3305.0);
    const StatisticsTable done = StatisticsTable::of(logging.statistics);
    EXPECT_TRUE(done.wholeLogNote.isEmpty());
    EXPECT_EQ(done.columns[1][StatisticsTable::RowUnit], QStringLiteral("Ω"));
    EXPECT_EQ(done.columns[1][StatisticsTable::RowMean], QStringLiteral("3.3050 kΩ"));
    EXPECT_EQ(done.columns[1][StatisticsTable::RowFirstTime], QStringLiteral("09:00:00"));
    EXPECT_EQ(done.columns[1][StatisticsTable::RowLastTime], QStringLiteral("09:00:02"));
}

// A file put in place of the open one under its name holds other rows: the
// rebuild says so rather than give their figures, and the whole log is then
// the rows logged in this run.
TEST_F(MeasurementStatisticsTest, AFileReplacedUnderItsNameIsNotFigured)
{
    const QString path = tableWith("held.db", {{"10:00:00", "DC", "1.000", "V"}, {"10:00:01", "DC", "2.000", "V"}});
    const QString other = tableWith("other.db", {{"10:00:00", "DC", "9.000", "V"}});
    Logging logging(limits);
    ASSERT_TRUE(logging.table.open(path));
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    logging.statistics.tableChanged();
    ASSERT_TRUE(logging.waitForFigures());
    EXPECT_FALSE(logging.statistics.rebuildError().isEmpty());
    logging.logRows({{"", "DC", "4.000", "V"}});
    const Statistics::LogFigures figures = logging.statistics.wholeLog();
    ASSERT_EQ(figures.groups().size(), 1u);
    EXPECT_EQ(figures.groups()[0].figures.count, 1u);
    EXPECT_TRUE(StatisticsTable::of(logging.statistics).wholeLogNote.contains(QStringLiteral("集計できません")));
}
