/*
 * Tests MeasurementLog on a real LogTable file. It covers how readings become numbered rows, the
 * order in which the repeat filter and the sampling countdown decide, how interval text is parsed,
 * the record limit menu, clearing, failed appends, and the stop on a full run file. The fixture
 * routes the log's problem signal to the sink's error list as the window does. Problems arrive as
 * posted events, so tests call deliverProblems before checking errors.
 */
#include "protocol/ReadingState.h"
#include "recording/MeasurementLog.h"
#include "store/LogTable.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <gtest/gtest.h>

namespace {

CurrentReading reading(const std::string &value, const std::string &mode = "DC", const std::string &unit = "mV",
                       const std::string &autoText = "AUTO")
{
    CurrentReading r;
    r.ReadingValueText = value;
    r.ReadingModeText = mode;
    r.ReadingUnitText = unit;
    r.ReadingAutoText = autoText;
    // The number is the value text times 1000, with "OL" read as 4001 first. For example, "-0.123"
    // gives -123, which is what the Nval column later holds.
    r.ReadingNumber = std::stof(value == "OL" ? "4001" : value) * 1000.0f;
    return r;
}

class MeasurementLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("Bremladb.db"));
        ASSERT_TRUE(LogTable::createFile(path, nullptr));
        ASSERT_TRUE(table.open(path)) << table.lastError().toStdString();
        log.setTable(&table);
        // As the window turns them into its error box.
        QObject::connect(&log, &MeasurementLog::problem, [](const QString &text) { messageSink().showError(text); });
    }

    // The log's problems come from the event loop, after the reading.
    void deliverProblems() { QCoreApplication::sendPostedEvents(&log); }

    // Walks the table cursor from first to eof and collects each row's value text in order.
    QStringList loggedValues()
    {
        QStringList out;
        for (table.first(); !table.eof(); table.next())
            out << table.fieldText(QStringLiteral("Value"));
        return out;
    }

    RecordingMessageSink sink;
    QTemporaryDir dir;
    QString path;
    LogTable table;
    MeasurementLog log;
};

} // namespace

TEST_F(MeasurementLogTest, EveryReadingBecomesARowWithFiltersOff)
{
    log.RepeatSet = false;
    QSignalSpy appended(&log, &MeasurementLog::rowAppended);
    const QTime before = QTime::currentTime();
    for (int i = 0; i < 3; ++i)
        log.INDataToTable(reading("-0.123", "AC", "k*", "MANU"));
    const QTime after = QTime::currentTime();
    EXPECT_EQ(appended.count(), 3);
    // RecordNo is the number the next row will get, so it is 4 after three rows, while RecordCount
    // is 3.
    EXPECT_EQ(log.RecordNo, 4);
    EXPECT_EQ(log.RecordCount, 3);
    // The key concatenates value, mode, unit and auto text.
    EXPECT_EQ(log.LastRecordKey, "-0.123ACk*MANU");

    int no = 0;
    for (table.first(); !table.eof(); table.next()) {
        EXPECT_EQ(table.fieldText(QStringLiteral("no")).toInt(), ++no);
        EXPECT_EQ(table.fieldText(QStringLiteral("DC/AC")), QStringLiteral("AC"));
        EXPECT_EQ(table.fieldText(QStringLiteral("value")), QStringLiteral("-0.123"));
        EXPECT_EQ(table.fieldText(QStringLiteral("Nval")).toDouble(), -123.0);
        EXPECT_EQ(table.fieldText(QStringLiteral("unit")), QStringLiteral("k*"));
        EXPECT_EQ(table.fieldText(QStringLiteral("Auto")), QStringLiteral("MANU"));
        const QString time = table.fieldText(QStringLiteral("time"));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(time).hasMatch()) << time.toStdString();
        const QTime t = QTime::fromString(time, QStringLiteral("HH:mm:ss"));
        // The logged time has no milliseconds, so the lower bound is truncated to the whole
        // second.
        EXPECT_TRUE(t >= before.addMSecs(-before.msec()) && t <= after) << time.toStdString();
    }
    EXPECT_EQ(no, 3);
}

// Readings ("r:value"), timer ticks ("t"), and the rows they leave.
TEST_F(MeasurementLogTest, FiltersDecideInTheirOrder)
{
    // steps holds "r:value" for a reading and "t" for a timer tick. rows is the expected logged
    // values, and countdown is the expected SampleCountdown at the end.
    struct Scenario
    {
        const char *name;
        bool repeat;
        bool sampling;
        const char *interval;
        std::vector<const char *> steps;
        QStringList rows;
        int countdown;
    };
    // Trace of "sampling every 3 s": r:1 is logged and loads 3. The tick makes it 2, r:2 is
    // dropped, the tick makes 1, r:3 is dropped, and the tick makes 0. r:4 is logged and reloads
    // 3, and r:5 is dropped. The rows are 1 and 4, and the countdown ends at 3.
    const Scenario scenarios[] = {
        {"repeat filter keeps one row per run", true, false, "10",
         {"r:1", "r:1", "r:2", "r:2", "r:1", "r:1"}, {"1", "2", "1"}, 10},
        {"repeat filter off logs repeats", false, false, "10", {"r:1", "r:1"}, {"1", "1"}, 10},
        {"sampling every 3 s", false, true, "3",
         {"r:1", "t", "r:2", "t", "r:3", "t", "r:4", "r:5"}, {"1", "4"}, 3},
        {"interval 0 is sampling off", false, true, "0", {"r:1", "r:2", "r:3"}, {"1", "2", "3"}, 0},
        {"empty interval is sampling off", false, true, "", {"r:1", "r:2"}, {"1", "2"}, 0},
        // A reading dropped by sampling does not become the last key; a
        // repeat of the last row at countdown 0 logs nothing and keeps 0.
        {"repeat compares with the last row, not the last reading", true, true, "2",
         {"r:1", "t", "r:2", "t", "r:1", "r:1", "r:2"}, {"1", "2"}, 2},
        {"countdown runs only while sampling", true, false, "2", {"r:1", "t", "t", "t"}, {"1"}, 2},
    };
    for (const Scenario &s : scenarios) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(table.empty());
        // Clearing empties the table but keeps LastRecordKey, so the key is cleared here to stop
        // the last scenario's row from filtering this one's first reading.
        log.RecordNewClick();
        log.LastRecordKey.clear();
        log.RepeatSet = s.repeat;
        log.RecordSI = false;
        log.RecordSITimeChange(QString::fromUtf8(s.interval));
        // A zero countdown makes the first reading of each scenario due under sampling.
        log.SampleCountdown = 0;
        log.RecordSI = s.sampling;
        for (const char *step : s.steps) {
            if (step[0] == 't')
                log.TrecordTimer();
            else
                log.INDataToTable(reading(step + 2));
        }
        EXPECT_EQ(loggedValues(), s.rows);
        EXPECT_EQ(log.SampleCountdown, s.countdown);
    }
    // None of the scenarios may post a problem.
    deliverProblems();
    EXPECT_TRUE(sink.errors.isEmpty());
}

TEST_F(MeasurementLogTest, SamplingSwitchedOnLaterWaitsForTheIntervalLoadedWithTheLastRow)
{
    log.RepeatSet = false;
    log.INDataToTable(reading("1"));
    for (int i = 0; i < 5; ++i)
        log.TrecordTimer();
    // Ticks with sampling off leave the countdown at the 10 loaded by the logged row.
    EXPECT_EQ(log.SampleCountdown, 10);
    log.RecordSI = true;
    // Each pair drops its reading and takes one tick off: 10 becomes 1 after nine pairs. Reading 3
    // is dropped, the next tick reaches 0, and reading 4 is logged.
    for (int i = 0; i < 9; ++i) {
        log.INDataToTable(reading("2"));
        log.TrecordTimer();
    }
    log.INDataToTable(reading("3"));
    log.TrecordTimer();
    log.INDataToTable(reading("4"));
    EXPECT_EQ(loggedValues(), (QStringList{"1", "4"}));
}

TEST_F(MeasurementLogTest, IntervalTextRules)
{
    struct Case { QString text; int countdown; bool error; };
    const Case cases[] = {
        {"5", 5, false}, {"007", 7, false}, {"", 0, false}, {"-", 0, false}, {"+", 0, false},
        {"+8", 8, false}, {"-5", 0, false}, // pasted: would never count down
        {"2147483647", 2147483647, false},
        {"2147483648", 2147483647, true}, // too long: the last valid interval stays
        {"12a", 2147483647, true},
    };
    for (const Case &c : cases) {
        sink.errors.clear();
        log.RecordSITimeChange(c.text);
        EXPECT_EQ(log.SampleCountdown, c.countdown) << c.text.toStdString();
        // The text is kept as typed, even when it is rejected.
        EXPECT_EQ(log.recordSITimeText(), c.text);
        if (c.error)
            EXPECT_EQ(sink.errors, QStringList{QStringLiteral("'%1' is not a valid integer value").arg(c.text)});
        else
            EXPECT_TRUE(sink.errors.isEmpty()) << c.text.toStdString();
    }
    // A logged row reloads the last valid interval, and reports nothing more.
    log.RecordSITimeChange(QStringLiteral("4"));
    // Too long to parse, so 4 stays as the last valid interval. The error from this call is
    // discarded by the clear below.
    log.RecordSITimeChange(QStringLiteral("99999999999"));
    sink.errors.clear();
    log.SampleCountdown = 0;
    log.INDataToTable(reading("1"));
    deliverProblems();
    EXPECT_EQ(log.SampleCountdown, 4);
    EXPECT_TRUE(sink.errors.isEmpty());
}

TEST_F(MeasurementLogTest, RecordLimitMenu)
{
    using Item = MeasurementLog::RecordLimitItem;
    // The default limit is 10000, shown as the N100001 item.
    EXPECT_EQ(log.RecordLimit, 10000);
    EXPECT_TRUE(log.isRecordLimitChecked(Item::N100001));
    const std::pair<Item, int> items[] = {{Item::N10001, 1000},    {Item::N50001, 5000},
                                          {Item::N100001, 10000},  {Item::N500001, 50000},
                                          {Item::N1000001, 100000}, {Item::limitess, 10000000}};
    for (const auto &[item, limit] : items) {
        log.setRecordLimit(item);
        EXPECT_EQ(log.RecordLimit, limit);
        // Exactly one item is checked at a time: the one just chosen.
        for (const auto &[other, unused] : items)
            EXPECT_EQ(log.isRecordLimitChecked(other), other == item);
    }
    EXPECT_STREQ(MeasurementLog::recordLimitEntry(Item::limitess).caption, "無制限");
    EXPECT_STREQ(MeasurementLog::recordLimitEntry(Item::N500001).objectName, "N500001");

    log.RepeatSet = false;
    log.N50001Click();
    for (int i = 0; i < 1000; ++i)
        log.INDataToTable(reading("1"));
    // With 1000 rows logged, the 1000 limit refuses reading 2. Raising the limit to 5000 lets
    // reading 3 in, giving 1001 rows.
    log.N10001Click();
    log.INDataToTable(reading("2"));
    EXPECT_EQ(table.count(), 1000);
    log.N50001Click();
    log.INDataToTable(reading("3"));
    EXPECT_EQ(table.count(), 1001);

    // "無制限" stops at ten million rows.
    log.limitessClick();
    // One row below ten million: reading 4 brings RecordCount to the cap, and reading 5 is refused
    // without adding a row or an error.
    log.RecordCount = 9999999;
    log.INDataToTable(reading("4"));
    log.INDataToTable(reading("5"));
    EXPECT_EQ(log.RecordCount, 10000000);
    EXPECT_EQ(table.count(), 1002);
    deliverProblems();
    EXPECT_TRUE(sink.errors.isEmpty());
}

TEST_F(MeasurementLogTest, ClearEmptiesTheTableAndRestartsTheNumbers)
{
    log.RecordSI = true;
    log.RecordSITimeChange(QStringLiteral("3"));
    log.SampleCountdown = 0;
    log.INDataToTable(reading("1"));
    QSignalSpy cleared(&log, &MeasurementLog::cleared);
    log.RecordNewClick();
    // Clearing shows an information message, not an error.
    EXPECT_EQ(sink.informations, QStringList{QStringLiteral("記録消去")});
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(log.RecordNo, 1);
    EXPECT_EQ(log.RecordCount, 0);
    // The key of the last logged row survives the clear.
    EXPECT_EQ(log.LastRecordKey, "1DCmVAUTO");
    EXPECT_EQ(log.SampleCountdown, 3);

    // Zeroing the countdown lets the next reading be logged under sampling.
    log.SampleCountdown = 0;
    log.INDataToTable(reading("2"));
    table.first();
    EXPECT_EQ(table.fieldText(QStringLiteral("No")), QStringLiteral("1"));

    // Clearing with no table open touches nothing and still restarts.
    table.close();
    // With the table closed, a clear still resets the numbering to 1.
    log.RecordNo = 7;
    log.RecordNewClick();
    EXPECT_EQ(log.RecordNo, 1);
    deliverProblems();
    EXPECT_TRUE(sink.errors.isEmpty());
}

TEST_F(MeasurementLogTest, FailedAppendIsReportedOnceAndCountsNothing)
{
    log.RepeatSet = false;
    log.INDataToTable(reading("1"));
    table.close();
    // All fifty failures are reported as one error, and none advances RecordNo or RecordCount.
    for (int i = 0; i < 50; ++i)
        log.INDataToTable(reading("2"));
    deliverProblems();
    EXPECT_EQ(sink.errors, QStringList{QStringLiteral("table is not open")});
    EXPECT_EQ(log.RecordNo, 2);
    EXPECT_EQ(log.RecordCount, 1);

    // Logging into another table resumes the numbers; a later failure is
    // reported again.
    const QString other = dir.filePath(QStringLiteral("other.db"));
    ASSERT_TRUE(LogTable::createFile(other, nullptr));
    ASSERT_TRUE(table.open(other));
    log.INDataToTable(reading("3"));
    table.first();
    // The first row in the new file is numbered 2, continuing from the one row logged earlier.
    EXPECT_EQ(table.fieldText(QStringLiteral("no")), QStringLiteral("2"));
    table.close();
    log.INDataToTable(reading("4"));
    deliverProblems();
    // A failure after a successful append is reported again, giving two errors in all.
    EXPECT_EQ(sink.errors.size(), 2);
}

TEST_F(MeasurementLogTest, FullRunFileStopsLoggingWithOneReportAndKeepsEveryRow)
{
    table.close();
    // The run file is limited to 16 pages before the open, so it fills after some thousands of
    // rows.
    table.limitRunFilePages(16);
    ASSERT_TRUE(table.open(path));
    log.setTable(&table);
    log.RepeatSet = false;
    QSignalSpy appended(&log, &MeasurementLog::rowAppended);
    // Stops as soon as the log reports it has stopped. Values cycle through 0 to 3999.
    for (int i = 0; i < 100000 && !log.loggingStopped(); ++i) {
        log.INDataToTable(reading(std::to_string(i % 4000)));
        if (i % 25 == 24)
            log.commitRows(); // as the commit timer would
    }
    ASSERT_TRUE(log.loggingStopped());
    deliverProblems();
    ASSERT_EQ(sink.errors.size(), 1);
    // The one error names the full run file and the number of rows kept.
    EXPECT_TRUE(sink.errors[0].contains(QStringLiteral("database or disk is full (%1)").arg(table.runFileName())))
        << sink.errors[0].toStdString();
    const int logged = log.RecordCount;
    EXPECT_TRUE(sink.errors[0].contains(QStringLiteral("%1 行").arg(logged)));

    // Counters, the grid's signal and the table agree, row for row.
    EXPECT_EQ(table.count(), logged);
    EXPECT_EQ(appended.size(), logged);
    EXPECT_EQ(log.RecordNo, logged + 1);
    std::vector<LogRow> rows;
    // Asking for ten rows more than logged proves the table holds no extra rows. The No values
    // must run 1, 2, 3 without a gap.
    ASSERT_TRUE(table.readRows(0, logged + 10, rows));
    ASSERT_EQ(int(rows.size()), logged);
    for (int i = 0; i < logged; ++i)
        ASSERT_EQ(rows[i].no, i + 1);

    // Stopped as at the record limit: silently, until the log is cleared.
    for (int i = 0; i < 50; ++i)
        log.INDataToTable(reading("1"));
    log.commitRows();
    deliverProblems();
    // Once stopped, readings are dropped with no new row, count or error.
    EXPECT_EQ(log.RecordCount, logged);
    EXPECT_EQ(table.count(), logged);
    EXPECT_EQ(sink.errors.size(), 1);
    // Clearing resumes logging, and the new row is alone in the table.
    log.RecordNewClick();
    EXPECT_FALSE(log.loggingStopped());
    log.INDataToTable(reading("7"));
    log.commitRows();
    deliverProblems();
    EXPECT_EQ(table.count(), 1);
    EXPECT_EQ(sink.errors.size(), 1);
}

TEST_F(MeasurementLogTest, ARowIsCommittedByTheTimerWithNoReadingAfterIt)
{
    log.RepeatSet = false;
    log.INDataToTable(reading("1"));
    // No run file exists until the first commit.
    EXPECT_TRUE(table.runFileName().isEmpty());
    // The run file is made by the first commit, which only the timer runs here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !table.runFileName().isEmpty(); }, 30000));
    EXPECT_TRUE(QFile::exists(table.runFileName()));
    EXPECT_EQ(table.count(), 1);
}
