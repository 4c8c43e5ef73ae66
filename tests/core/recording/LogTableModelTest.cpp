/*
 * Tests LogTableModel against a real LogTable file, with a MeasurementLog writing rows into it.
 * Each test gets a fresh temporary database, the log's repeat filter off, the unlimited record
 * limit, and the log's rowAppended and cleared signals wired to the model's rowAppended and
 * reload. Readings passed to INDataToTable therefore reach the model the way the window wires it.
 * QAbstractItemModelTester checks the model throughout and stops the test at the first
 * inconsistency it finds.
 */
#include "protocol/ReadingState.h"
#include "recording/LogTableModel.h"
#include "recording/MeasurementLog.h"
#include "store/LogTable.h"

#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class LogTableModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("Bremladb.db"));
        ASSERT_TRUE(LogTable::createFile(path, nullptr));
        ASSERT_TRUE(table.open(path));
        log.setTable(&table);
        // With the repeat filter off, every INDataToTable call adds a row, even when the reading
        // equals the last one.
        log.RepeatSet = false;
        // Switches to the unlimited record limit (ten million rows), so the tests never hit the
        // row cap.
        log.limitessClick();
        // Without these two connections the model would only learn of new rows or a clear from an
        // explicit reload.
        QObject::connect(&log, &MeasurementLog::rowAppended, &model, &LogTableModel::rowAppended);
        QObject::connect(&log, &MeasurementLog::cleared, &model, &LogTableModel::reload);
    }

    // Logs one reading per value from `from` to `to` inclusive, with the value text set to the
    // number. For example, logValues(1, 5) gives rows 0 to 4 with values "1" to "5".
    void logValues(int from, int to)
    {
        CurrentReading r;
        r.ReadingModeText = "DC";
        r.ReadingUnitText = "k*";
        r.ReadingAutoText = "AUTO";
        for (int i = from; i <= to; ++i) {
            r.ReadingValueText = std::to_string(i);
            log.INDataToTable(r);
        }
    }

    QString text(int row, int column) { return model.data(model.index(row, column)).toString(); }

    RecordingMessageSink sink;
    QTemporaryDir dir;
    QString path;
    LogTable table;
    MeasurementLog log;
    // Declared after table, so the table exists when the model is built from its address.
    LogTableModel model{&table};
    // Declared after model, so the tester is built on a complete model and is destroyed before it.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace

TEST_F(LogTableModelTest, ShowsSixColumnsOfStoredText)
{
    const QStringList titles = {"No", "時間", "DC/AC", "数値", "単位", "オート"};
    ASSERT_EQ(model.columnCount(), 6);
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), titles[c]);
    logValues(1, 2);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(text(1, LogTableModel::ColumnNo), QStringLiteral("2"));
    // The time column holds HH:mm:ss text, which is 8 characters.
    EXPECT_EQ(text(1, LogTableModel::ColumnTime).size(), 8);
    EXPECT_EQ(text(1, LogTableModel::ColumnDcAc), QStringLiteral("DC"));
    EXPECT_EQ(text(1, LogTableModel::ColumnValue), QStringLiteral("2"));
    EXPECT_EQ(text(1, LogTableModel::ColumnUnit), QStringLiteral("k*"));
    EXPECT_EQ(text(1, LogTableModel::ColumnAuto), QStringLiteral("AUTO"));
    EXPECT_EQ(model.data(model.index(0, LogTableModel::ColumnTime), Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_EQ(model.data(model.index(0, LogTableModel::ColumnValue), Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    // The grid is read-only: no cell reports the editable flag.
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(LogTableModelTest, AppendAnnouncesOneRowAndMovesTheCurrentRow)
{
    logValues(1, 5);
    (void)text(4, 0); // the last window is cached while still partly filled
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy current(&model, &LogTableModel::currentRowChanged);
    // With five rows present, the sixth reading lands at index 5.
    logValues(6, 6);
    ASSERT_EQ(inserted.count(), 1);
    // The rowsInserted arguments are (parent, first, last). first == last == 5 means exactly one
    // row was announced, with no reset.
    EXPECT_EQ(inserted[0][1].toInt(), 5);
    EXPECT_EQ(inserted[0][2].toInt(), 5);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(current[0][0].toInt(), 5);
    EXPECT_EQ(model.currentRow(), 5);
    EXPECT_EQ(text(5, LogTableModel::ColumnValue), QStringLiteral("6"));

    // Clearing goes through the cleared signal to reload. This is one model reset, with no rows
    // and no current row.
    log.RecordNewClick();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.currentRow(), -1);
    logValues(7, 7);
    // Numbering restarts at 1 after the clear.
    EXPECT_EQ(text(0, LogTableModel::ColumnNo), QStringLiteral("1"));
    EXPECT_EQ(text(0, LogTableModel::ColumnValue), QStringLiteral("7"));
}

TEST_F(LogTableModelTest, ReadsRowsInWindowsAndKeepsFewOfThem)
{
    // Straight into the table: the model tester walks every row on each
    // insert, which would make thousands of appends quadratic.
    for (int i = 1; i <= 5000; ++i) {
        const std::string value = std::to_string(i);
        // Rows are written straight to the table, so the model learns of them only through the
        // reload below.
        ASSERT_TRUE(table.appendRow(LogRowView{i, "00:00:00", "DC", value, double(i), "V", "AUTO"}));
    }
    model.reload();
    ASSERT_EQ(model.rowCount(), 5000);
    // The order jumps between distant rows and back, so rows must be read from several windows
    // rather than from one cached block.
    for (int row : {4999, 0, 2500, 127, 128, 4000, 1, 3333, 4998, 100, 200, 300, 400, 600, 900, 1100})
        EXPECT_EQ(text(row, LogTableModel::ColumnValue), QString::number(row + 1)) << row;
    // However many rows were visited, at most WindowRows times CachedWindows rows stay cached.
    EXPECT_LE(model.cachedRows(), LogTableModel::WindowRows * LogTableModel::CachedWindows);
    // Row 5000 is one past the last row and yields an empty QVariant.
    EXPECT_EQ(model.data(model.index(5000, 0)), QVariant());
}

TEST_F(LogTableModelTest, AnotherTableReplacesTheRows)
{
    logValues(1, 3);
    const QString saved = dir.filePath(QStringLiteral("saved.db"));
    ASSERT_TRUE(table.copyTo(saved));
    LogTable other;
    ASSERT_TRUE(other.open(saved));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Switching tables is a full reset, not a series of inserts.
    model.setTable(&other);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(text(2, LogTableModel::ColumnValue), QStringLiteral("3"));
    // Once the table is closed, a reload shows no rows.
    other.close();
    model.reload();
    EXPECT_EQ(model.rowCount(), 0);
}
