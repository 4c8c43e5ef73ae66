/*
 * Tests of LogTable as the program uses it, each against a fresh empty table file that the fixture
 * creates in a temporary folder. Opening resolves a bare name and takes a lock that keeps other
 * programs out. Appended rows stay in the run and never reach the opened file, and the cursor
 * walks a snapshot of them. A killed program leaves its rows in a run file that RunFiles lists.
 * copyTo saves the rows, refuses every name of the open file and clears the hidden copy a killed
 * save left behind. The helpers fileHash, sqliteCli, probeOpen and the probe program give the
 * outside view, and every test that starts a holding probe kills it with SIGKILL.
 */
#include "store/CreateLogTable.h"
#include "store/LogTable.h"
#include "store/RunFiles.h"
#include "StoreTestSupport.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Walks the table from first() with the cursor and collects each row's Value text in order. It
// leaves the cursor at eof, so callers that go on walking must call first() again.
QStringList values(LogTable &table)
{
    QStringList out;
    EXPECT_TRUE(table.first()) << table.lastError().toStdString();
    for (; !table.eof(); table.next())
        out << table.fieldText(QStringLiteral("Value"));
    return out;
}

// Each test gets its own temporary folder holding a new table file, and QTemporaryDir deletes the
// folder when the test ends.
class LogTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("Bremladb.db"));
        QString error;
        // createFile refuses a file that already exists, so it only succeeds here because the
        // folder is new.
        ASSERT_TRUE(LogTable::createFile(path, &error)) << error.toStdString();
    }

    QTemporaryDir dir;
    QString path;
};

} // namespace

// A name with no folder and no extension gains the working directory and ".db". A name with an
// extension keeps it, and an absolute path comes back as given: "Bremladb" in /w becomes
// /w/Bremladb.db, while "LOG.DB" becomes /w/LOG.DB.
TEST(LogTableNames, BareNameMeansDbFileInWorkingDirectory)
{
    const QString cwd = QDir::currentPath();
    EXPECT_EQ(LogTable::resolveFileName(QStringLiteral("Bremladb")), cwd + QStringLiteral("/Bremladb.db"));
    EXPECT_EQ(LogTable::resolveFileName(QStringLiteral("LOG.DB")), cwd + QStringLiteral("/LOG.DB"));
    EXPECT_EQ(LogTable::resolveFileName(QStringLiteral("/data/run1")), QStringLiteral("/data/run1"));
    EXPECT_EQ(LogTable::resolveFileName(QStringLiteral("/data/x.txt")), QStringLiteral("/data/x.txt"));
}

TEST_F(LogTableTest, CreatedFileHasTheSevenFieldsAndRefusesToBeOverwritten)
{
    EXPECT_EQ(sqliteCli(path, QStringLiteral("SELECT group_concat(name, ',') FROM pragma_table_info('log')")),
              QStringLiteral("No,Time,DC/AC,Value,Nval,Unit,AUTO"));
    const QByteArray before = fileHash(path);
    QString error;
    EXPECT_FALSE(LogTable::createFile(path, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("already exists"))) << error.toStdString();
    // createLogTableCommand returns 1 for an existing file or an unwritable folder and 0 when it
    // creates the table, and the failed calls must leave the hash unchanged.
    EXPECT_EQ(createLogTableCommand(path), 1);
    EXPECT_EQ(fileHash(path), before);
    EXPECT_EQ(createLogTableCommand(dir.filePath(QStringLiteral("other.db"))), 0);
    EXPECT_EQ(createLogTableCommand(QStringLiteral("/sys/dmmlink-log.db")), 1);
}

// Runs the built program with --create-log-table as a separate process. The first run creates the
// table, and the second must exit 1 with the exact message on standard error and leave the bytes
// alone.
TEST(CreateLogTableOption, MakesANewTableAndNeverTouchesAnExistingFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Bremladb.db"));
    const auto run = [&] {
        QProcess p;
        p.start(QStringLiteral(DMMLINK_BINARY), {QStringLiteral("--create-log-table"), file});
        p.waitForFinished(30000);
        return std::make_pair(p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError()));
    };
    EXPECT_EQ(run().first, 0);
    LogTable table;
    EXPECT_TRUE(table.open(file)) << table.lastError().toStdString();
    // Closing releases the file before it is hashed and before the second run.
    table.close();
    const QByteArray before = fileHash(file);
    const auto [status, error] = run();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(error, QStringLiteral("dmmlink: cannot create the log table: file already exists (%1)\n").arg(file));
    EXPECT_EQ(fileHash(file), before);
}

TEST_F(LogTableTest, RowsOfTheRunAreReadableButNeverReachTheFile)
{
    const QByteArray before = fileHash(path);
    const QString cwd = QDir::currentPath();
    // The bare name resolves against the working directory, so that is moved into the test folder
    // for the open alone. It is restored before any ASSERT, because a failed ASSERT would return
    // with the directory still changed.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    LogTable table;
    const bool opened = table.open(QStringLiteral("Bremladb"));
    QDir::setCurrent(cwd);
    ASSERT_TRUE(opened) << table.lastError().toStdString();
    EXPECT_EQ(table.fileName(), path);
    EXPECT_EQ(table.count(), 0);

    // Fields by name in any case, in the order the log sets them.
    ASSERT_TRUE(table.append());
    // setField finds columns by name in any case and takes text, double, QTime and int values. An
    // unknown name fails with an engine-style "no such column" message.
    EXPECT_TRUE(table.setField(QStringLiteral("value"), QStringLiteral("-0.123")));
    EXPECT_TRUE(table.setField(QStringLiteral("Nval"), -123.0));
    EXPECT_TRUE(table.setField(QStringLiteral("time"), QTime(9, 5, 7)));
    EXPECT_TRUE(table.setField(QStringLiteral("no"), 1));
    EXPECT_TRUE(table.setField(QStringLiteral("dc/ac"), QStringLiteral("AC")));
    EXPECT_TRUE(table.setField(QStringLiteral("unit"), QStringLiteral("k*")));
    EXPECT_TRUE(table.setField(QStringLiteral("Auto"), QStringLiteral("MANU")));
    EXPECT_FALSE(table.setField(QStringLiteral("Not"), 1));
    EXPECT_TRUE(table.lastError().contains(QStringLiteral("no such column: Not")));
    // post stores the row built by append and setField; appendRow does the same in a single call.
    ASSERT_TRUE(table.post()) << table.lastError().toStdString();
    ASSERT_TRUE(table.appendRow(row(2, QStringLiteral("4.5"))));
    EXPECT_EQ(table.count(), 2);

    ASSERT_TRUE(table.first());
    EXPECT_EQ(table.fieldText(QStringLiteral("No")), QStringLiteral("1"));
    // A QTime comes back as HH:mm:ss text.
    EXPECT_EQ(table.fieldText(QStringLiteral("TIME")), QStringLiteral("09:05:07"));
    EXPECT_EQ(table.fieldText(QStringLiteral("DC/AC")), QStringLiteral("AC"));
    EXPECT_EQ(table.fieldText(QStringLiteral("Value")), QStringLiteral("-0.123"));
    EXPECT_EQ(table.fieldText(QStringLiteral("Unit")), QStringLiteral("k*"));
    EXPECT_EQ(table.fieldText(QStringLiteral("AUTO")), QStringLiteral("MANU"));
    EXPECT_EQ(table.fieldText(QStringLiteral("nval")).toDouble(), -123.0);
    ASSERT_TRUE(table.next());
    EXPECT_EQ(table.fieldText(QStringLiteral("No")), QStringLiteral("2"));
    // next past the last row still succeeds, and eof then reports the end.
    ASSERT_TRUE(table.next());
    EXPECT_TRUE(table.eof());

    // The rows lived only in the run: the file's bytes are unchanged after close, and reopening it
    // counts none.
    table.close();
    EXPECT_EQ(fileHash(path), before);
    ASSERT_TRUE(table.open(path));
    EXPECT_EQ(table.count(), 0);
}

// Walks 1200 rows and appends one more at each step. The walk sees exactly the 1200 rows present
// at first(), in No order, while count shows all 2400.
TEST_F(LogTableTest, CursorWalksASnapshotWhileRowsKeepArriving)
{
    LogTable table;
    ASSERT_TRUE(table.open(path));
    for (int i = 1; i <= 1200; ++i)
        ASSERT_TRUE(table.appendRow(row(i, QString::number(i))));
    int visited = 0;
    ASSERT_TRUE(table.first());
    for (; !table.eof(); table.next()) {
        ++visited;
        EXPECT_EQ(table.fieldText(QStringLiteral("no")).toInt(), visited);
        ASSERT_TRUE(table.appendRow(row(5000 + visited, QStringLiteral("x"))));
    }
    EXPECT_EQ(visited, 1200);
    EXPECT_EQ(table.count(), 2400);

    // Emptying under the cursor ends the walk instead of reading stale rows.
    ASSERT_TRUE(table.first());
    // Emptying while the cursor is on the first row sets eof at once, so a walk in progress stops.
    ASSERT_TRUE(table.empty());
    EXPECT_TRUE(table.eof());
    EXPECT_EQ(table.count(), 0);
    // Rows appended after emptying are the only ones the next walk sees.
    ASSERT_TRUE(table.appendRow(row(1, QStringLiteral("after"))));
    EXPECT_EQ(values(table), QStringList{QStringLiteral("after")});
}

TEST_F(LogTableTest, SecondProgramCannotOpenTheTableWhileItIsOpen)
{
    // probeOpen opens the table from a process of its own. Exit 0 means the file is free, and exit
    // 3 comes with the engine's message.
    const ProbeResult free = probeOpen(path);
    EXPECT_EQ(free.exitCode, 0) << free.output.toStdString();

    LogTable table;
    ASSERT_TRUE(table.open(path));
    const ProbeResult locked = probeOpen(path);
    EXPECT_EQ(locked.exitCode, 3);
    EXPECT_EQ(locked.output, QStringLiteral("database is locked (%1)").arg(path));
    // The engine's tool cannot read it either.
    int exitCode = 0;
    // sqlite3 is blocked by the same lock and reports it with a nonzero exit.
    EXPECT_TRUE(sqliteCli(path, QStringLiteral("SELECT count(*) FROM log"), &exitCode).contains(QStringLiteral("locked")));
    EXPECT_NE(exitCode, 0);

    table.close();
    EXPECT_EQ(probeOpen(path).exitCode, 0);
}

TEST_F(LogTableTest, KilledProgramLeavesTheFileAsItWasOpenedAndItsRowsForTheNextStart)
{
    // A file with rows of its own, so the crash has something to damage.
    {
        // The seed table is filled and copied onto the fixture's path, so that file holds 100
        // rows. The seed is then removed, so the folder check after the kill sees only the target.
        const QString seed = dir.filePath(QStringLiteral("seed.db"));
        ASSERT_TRUE(LogTable::createFile(seed, nullptr));
        LogTable table;
        ASSERT_TRUE(table.open(seed));
        for (int i = 1; i <= 100; ++i)
            ASSERT_TRUE(table.appendRow(row(i, QString::number(i))));
        ASSERT_TRUE(table.copyTo(path)) << table.lastError().toStdString();
        table.close();
        QFile::remove(seed);
    }
    const QByteArray before = fileHash(path);

    // Enough rows that the engine spills its cache to disk before the kill.
    QProcess child;
    // The probe appends 600000 rows, commits them to its run file, prints "ready" and that file's
    // path, then waits. The wait allows up to 60 s for that line.
    child.start(QStringLiteral(LOGTABLE_PROBE), {QStringLiteral("hold"), path, QStringLiteral("600000")});
    ASSERT_TRUE(child.waitForReadyRead(60000));
    const QByteArray ready = child.readLine().trimmed();
    ASSERT_TRUE(ready.startsWith("ready ")) << ready.constData();
    // mid(6) skips the six characters of "ready ", leaving the run file's path.
    const QString runFile = QString::fromUtf8(ready.mid(6));
    // While the holding program runs, its run file is not offered for recovery.
    EXPECT_TRUE(RunFiles::unsaved().isEmpty()) << "a running program's run file is not offered";
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished(10000);

    // After the kill the file is byte for byte as opened, the folder holds no other file (hidden
    // ones included), and the engine still reads the 100 seed rows: 1 + … + 100 = 5050.
    EXPECT_EQ(fileHash(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Bremladb.db")});
    EXPECT_EQ(sqliteCli(path, QStringLiteral("SELECT count(*), sum(\"No\") FROM log")), QStringLiteral("100|5050"));

    // The run's rows wait in its run file for the next start.
    const QList<RunFiles::Run> runs = RunFiles::unsaved();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].path, runFile);
    EXPECT_EQ(runs[0].rows, 600000);
    EXPECT_EQ(runs[0].table, path);
    EXPECT_TRUE(runs[0].started.isValid());
    EXPECT_LE(runs[0].started, runs[0].updated);
    LogTable recovered;
    // The run file opens for reading only. Position 599999 with up to 5 rows yields just the last
    // row, whose No is 600000 and Value "599999", since the probe writes i + 1 and i; appending is
    // refused.
    ASSERT_TRUE(recovered.openRun(runFile)) << recovered.lastError().toStdString();
    std::vector<LogRow> rows;
    ASSERT_TRUE(recovered.readRows(599999, 5, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].no, 600000);
    EXPECT_EQ(rows[0].value, QStringLiteral("599999"));
    EXPECT_FALSE(recovered.appendRow(row(1, QStringLiteral("1"))));
    recovered.close();
    // Removing the run file empties the list again, as the check at the start of the kill test
    // expects for later tests.
    EXPECT_TRUE(QFile::exists(runFile)) << "only saving or declining removes a run file";
    EXPECT_TRUE(RunFiles::remove(runFile));
    EXPECT_TRUE(RunFiles::unsaved().isEmpty());
}

TEST_F(LogTableTest, CopyHoldsEveryRowOfTheRunAndIsReadableByTheEngineTool)
{
    LogTable table;
    ASSERT_TRUE(table.open(path));
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(table.appendRow(row(i, QString::number(i))));
    const QString saved = dir.filePath(QStringLiteral("saved.db"));
    ASSERT_TRUE(table.copyTo(saved)) << table.lastError().toStdString();
    table.close();

    // A saved log opened again: its rows come first, the new run's after them.
    ASSERT_TRUE(table.open(saved));
    EXPECT_EQ(table.count(), 3);
    ASSERT_TRUE(table.appendRow(row(4, QStringLiteral("-0.123"))));
    ASSERT_TRUE(table.appendRow(row(5, QStringLiteral("OL"))));
    std::vector<LogRow> rows;
    // readRows takes a zero-based position and a maximum count: from position 2, asking for 10,
    // only 3 rows remain, with No 3, 4 and 5.
    ASSERT_TRUE(table.readRows(2, 10, rows));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].no, 3);
    EXPECT_EQ(rows[1].value, QStringLiteral("-0.123"));
    EXPECT_EQ(rows[2].no, 5);
    EXPECT_EQ(values(table), (QStringList{"1", "2", "3", "-0.123", "OL"}));

    const QString copy = dir.filePath(QStringLiteral("copy.db"));
    // A file of junk under the target name must be replaced by the copy.
    QFile old(copy);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older file of that name");
    old.close();
    ASSERT_TRUE(table.copyTo(copy)) << table.lastError().toStdString();
    // The engine's tool reads the copy as an ordinary log table holding all five rows.
    EXPECT_EQ(sqliteCli(copy, QStringLiteral("SELECT group_concat(\"No\" || '|' || \"Time\" || '|' || \"DC/AC\" || '|' || "
                                             "\"Value\" || '|' || \"Unit\" || '|' || \"AUTO\", ';') FROM log")),
              QStringLiteral("1|10:11:12|DC|1|mV|AUTO;2|10:11:12|DC|2|mV|AUTO;3|10:11:12|DC|3|mV|AUTO;"
                             "4|10:11:12|DC|-0.123|mV|AUTO;5|10:11:12|DC|OL|mV|AUTO"));
    // The copy also carries the index on No.
    EXPECT_EQ(sqliteCli(copy, QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'index'")),
              QStringLiteral("CREATE INDEX \"log_No\" ON \"log\"(\"No\")"));
    // Only the fixture table, saved.db and copy.db remain, so the save left no temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3); // no temporary file left
    // The replaced file takes the permissions the table file has.
    EXPECT_EQ(QFile::permissions(copy), QFile::permissions(saved));

    // After emptying, the copy holds only the rows logged since.
    ASSERT_TRUE(table.empty());
    ASSERT_TRUE(table.appendRow(row(1, QStringLiteral("9"))));
    ASSERT_TRUE(table.copyTo(copy));
    EXPECT_EQ(sqliteCli(copy, QStringLiteral("SELECT count(*), max(\"Value\") FROM log")), QStringLiteral("1|9"));
    table.close();
    EXPECT_EQ(sqliteCli(saved, QStringLiteral("SELECT count(*) FROM log")), QStringLiteral("3"));
}

// Saving onto the open table is refused under the plain path, a path with "/./" in it, a symbolic
// link and a hard link. The error names the target's absolute path, and checkSaveTarget rejects
// each name too.
TEST_F(LogTableTest, SavingOntoTheOpenTableIsRefusedAndItStaysHeld)
{
    LogTable table;
    ASSERT_TRUE(table.open(path));
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(table.appendRow(row(i, QString::number(i))));
    const QByteArray before = fileHash(path);
    // Every name that reaches the open file: itself, a detour, a symbolic
    // and a hard link.
    const QString symlink = dir.filePath(QStringLiteral("alias.db"));
    const QString hardlink = dir.filePath(QStringLiteral("hard.db"));
    ASSERT_TRUE(QFile::link(path, symlink));
    // link returns 0 when the hard link is made.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(hardlink).constData()), 0);
    for (const QString &target : {path, dir.path() + QStringLiteral("/./Bremladb.db"), symlink, hardlink}) {
        EXPECT_FALSE(table.copyTo(target)) << target.toStdString();
        EXPECT_EQ(table.lastError(), QStringLiteral("the file is in use (%1)").arg(QFileInfo(target).absoluteFilePath()));
        EXPECT_FALSE(table.checkSaveTarget(target));
    }
    EXPECT_EQ(fileHash(path), before);
    EXPECT_EQ(table.count(), 10);
    // The probe still finds the file locked, so the refused saves did not release the lock.
    EXPECT_EQ(probeOpen(path).exitCode, 3) << "still held by this program alone";
    ASSERT_TRUE(table.appendRow(row(11, QStringLiteral("11"))));
    EXPECT_EQ(table.count(), 11);
    table.close();
    // The file still has no rows after close, even though 11 were appended.
    EXPECT_EQ(sqliteCli(path, QStringLiteral("SELECT count(*) FROM log")), QStringLiteral("0"));
}

// Four bad files: a missing one, 4096 bytes of text, a table without an AUTO column, and a
// database with no table. Each open fails with "message (file)", leaves the file's hash unchanged,
// refuses rows and counts -1.
TEST_F(LogTableTest, BadFilesGiveOneClearEngineError)
{
    const QString text = dir.filePath(QStringLiteral("notes.db"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    const QString other = dir.filePath(QStringLiteral("other.db"));
    sqliteCli(other, QStringLiteral("CREATE TABLE t(no, time, \"dc/ac\", value, nval, unit)"));
    const QString none = dir.filePath(QStringLiteral("none.db"));
    sqliteCli(none, QStringLiteral("PRAGMA user_version=1"));

    struct Case { QString file; QString error; };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing.db")), QStringLiteral("unable to open database file")},
        {text, QStringLiteral("file is not a database")},
        {other, QStringLiteral("no such column: AUTO in table t")},
        {none, QStringLiteral("no such table: the file holds no table")},
    };
    for (const Case &c : cases) {
        const QByteArray before = fileHash(c.file);
        LogTable table;
        EXPECT_FALSE(table.open(c.file));
        EXPECT_FALSE(table.isOpen());
        EXPECT_EQ(table.lastError(), QStringLiteral("%1 (%2)").arg(c.error, c.file));
        EXPECT_EQ(fileHash(c.file), before) << c.file.toStdString();
        EXPECT_FALSE(table.appendRow(row(1, QStringLiteral("1"))));
        EXPECT_EQ(table.count(), -1);
    }
    // The failed open of a missing file did not create it.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.db"))));

    // A table with the seven fields in another order, other case and an
    // extra column is a log table all the same.
    const QString foreign = dir.filePath(QStringLiteral("foreign.db"));
    // Its rows have gaps between their row ids, as after deletions.
    sqliteCli(foreign, QStringLiteral("CREATE TABLE x(auto, extra, unit, nval, value, \"DC/AC\", time, NO);"
                                      "INSERT INTO x(rowid, auto, extra, unit, value, no) VALUES(1, 'MANU', 'e', '#', '1.5', 7);"
                                      "INSERT INTO x(rowid, auto, unit, value, no) VALUES(5, 'AUTO', '#', '1.6', 8);"
                                      "INSERT INTO x(rowid, auto, unit, value, no) VALUES(6, 'AUTO', '#', '1.7', 9);"));
    // The foreign table opens with its seven fields in another order and case plus a column named
    // extra, and its row ids 1, 5 and 6 have gaps.
    LogTable table;
    ASSERT_TRUE(table.open(foreign)) << table.lastError().toStdString();
    ASSERT_TRUE(table.appendRow(row(10, QStringLiteral("2"))));
    std::vector<LogRow> rows;
    ASSERT_TRUE(table.readRows(0, 5, rows));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].no, 7);
    EXPECT_EQ(rows[0].unit, QStringLiteral("#"));
    EXPECT_EQ(rows[1].value, QStringLiteral("1.6"));
    EXPECT_EQ(rows[3].value, QStringLiteral("2"));
    // Positions count rows, not row ids: positions 0 to 3 give No 7 to 10, the last being the
    // appended row.
    for (int position = 0; position < 4; ++position) {
        ASSERT_TRUE(table.readRows(position, 1, rows));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].no, 7 + position);
    }
    const QString copy = dir.filePath(QStringLiteral("foreign-copy.db"));
    // The copy keeps the table's name x and its extra column: 7 has "e", and the others have none.
    ASSERT_TRUE(table.copyTo(copy));
    EXPECT_EQ(sqliteCli(copy, QStringLiteral("SELECT group_concat(no || coalesce(extra, ''), ',') FROM x")),
              QStringLiteral("7e,8,9,10"));
}

TEST_F(LogTableTest, FailedCopyLeavesTheOldFileAndTheLogIntact)
{
    LogTable table;
    ASSERT_TRUE(table.open(path));
    ASSERT_TRUE(table.appendRow(row(1, QStringLiteral("1"))));

    // A folder nobody may write to.
    EXPECT_FALSE(table.copyTo(QStringLiteral("/sys/log-copy.db")));
    EXPECT_TRUE(table.lastError().startsWith(QStringLiteral("unable to open database file"))) << table.lastError().toStdString();
    EXPECT_TRUE(table.lastError().endsWith(QStringLiteral("(/sys/log-copy.db)")));
    EXPECT_FALSE(table.copyTo(dir.filePath(QStringLiteral("no-such-folder/copy.db"))));

    // A table another program holds open is not replaced under it.
    const QString busy = dir.filePath(QStringLiteral("busy.db"));
    ASSERT_TRUE(LogTable::createFile(busy, nullptr));
    QProcess holder;
    // A probe holds busy.db with one row. Because the ready line is only read after the refused
    // copy, waitForReadyRead is what makes sure the lock is taken first.
    holder.start(QStringLiteral(LOGTABLE_PROBE), {QStringLiteral("hold"), busy, QStringLiteral("1")});
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    const QByteArray busyBefore = fileHash(busy);
    EXPECT_FALSE(table.copyTo(busy));
    // A table another program holds is not replaced, and the engine's lock message names it.
    EXPECT_EQ(table.lastError(), QStringLiteral("database is locked (%1)").arg(busy));
    const QByteArray ready = holder.readLine().trimmed();
    ::kill(pid_t(holder.processId()), SIGKILL);
    holder.waitForFinished(10000);
    // The holder's crash left its run file; this test has no use for it.
    EXPECT_TRUE(RunFiles::remove(QString::fromUtf8(ready.mid(6))));
    EXPECT_EQ(fileHash(busy), busyBefore);

    // The log goes on as before.
    ASSERT_TRUE(table.appendRow(row(2, QStringLiteral("2"))));
    // The refused copies did not disturb the log, which keeps both rows in order.
    EXPECT_EQ(values(table), (QStringList{"1", "2"}));
    ASSERT_TRUE(table.copyTo(busy));
    EXPECT_EQ(sqliteCli(busy, QStringLiteral("SELECT count(*) FROM log")), QStringLiteral("2"));
    // Only the fixture table and busy.db remain in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A .db save killed in the middle leaves its hidden copy beside the target;
// the next save into that folder takes it away, and only that: another
// program's files, and a copy still being written by a running program,
// stay as they are.
TEST_F(LogTableTest, CopyLeftByAKilledSaveGoesAtTheNextSaveIntoThatFolder)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    // The inotify watch reports the first file created in the output folder, so the test knows the
    // save has begun. The one million rows make the copy last long enough to be killed partway.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(out.path()).constData(), IN_CREATE), 0);

    QProcess child;
    child.start(QStringLiteral(LOGTABLE_PROBE),
                {QStringLiteral("copy"), path, QStringLiteral("1000000"), out.filePath(QStringLiteral("saved.db"))});
    ASSERT_TRUE(child.waitForReadyRead(60000));
    ASSERT_TRUE(child.readLine().startsWith("copying"));
    // The copy's file appears: the save is under way. Kill it there.
    alignas(inotify_event) char event[4096];
    // read blocks until the first creation event; the buffer is aligned for inotify_event records.
    ASSERT_GT(::read(watch, event, sizeof event), 0);
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished(10000);
    ::close(watch);
    const QStringList leftovers = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
    // Exactly one file is left, and it is not the target: the killed save's hidden copy.
    ASSERT_EQ(leftovers.size(), 1) << "the killed save left its copy";
    ASSERT_FALSE(QFile::exists(out.filePath(QStringLiteral("saved.db"))));

    // Files the next save must not touch: a temporary file of another
    // program's, and one of a program still running (this one).
    const QStringList others = {QStringLiteral(".saved.db.Ab12Cd"), QStringLiteral("saved.db.tmp"),
                                QStringLiteral(".saved.db.dmmlink-%1-Zz9Yy8").arg(::getpid())};
    for (const QString &name : others)
        ASSERT_TRUE(writeBytes(out.filePath(name), "not ours to delete"));

    LogTable table;
    ASSERT_TRUE(table.open(path));
    ASSERT_TRUE(table.appendRow(row(1, QStringLiteral("1"))));
    // Saving other.db into the same folder must remove the killed save's copy and nothing else, so
    // the folder ends with the three planted files plus other.db, their bytes intact.
    ASSERT_TRUE(table.copyTo(out.filePath(QStringLiteral("other.db")))) << table.lastError().toStdString();
    QStringList expected = others + QStringList{QStringLiteral("other.db")};
    expected.sort();
    QStringList now = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
    now.sort();
    EXPECT_EQ(now, expected);
    for (const QString &name : others)
        EXPECT_EQ(readBytes(out.filePath(name)), QByteArray("not ours to delete"));
}
