// The log's rows against what goes wrong around them: a full disk, hostile
// table files, other programs reaching for the file, crashes.
#include "StoreTestSupport.h"

#include "files/LogTextExport.h"
#include "store/LogTable.h"
#include "store/RunFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lists every entry that counts as a file, hidden and system ones included, sorted by name, so two
// listings taken before and after an operation compare equal only if no file appeared, vanished or
// was renamed meanwhile.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Reads the whole file and splits it on newlines; the empty piece after a final newline is
// dropped, so "a\nb\n" gives two lines, and a file that cannot be opened gives an empty list.
QList<QByteArray> readAllLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

class LogIntegrity : public ::testing::Test
{
protected:
    // Each test gets a fresh temporary folder with a newly created table file at path; both are
    // asserted here, so any test body runs on a valid, empty table.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("Bremladb.db"));
        ASSERT_TRUE(LogTable::createFile(path, nullptr));
    }

    QTemporaryDir dir;
    QString path;
};

// A program that holds a table and has committed rows to its run file.
struct Holder
{
    // The child stays running while the test goes on; its process id is what kill() signals.
    QProcess process;
    QString runFile;

    // Runs the probe with "hold", the table and a row count, then waits up to a minute for its
    // first line; that line must begin "ready ", and everything after those six characters is
    // taken as the child's run file path. No output or any other line returns false.
    bool start(const QString &table, int rows)
    {
        process.start(QStringLiteral(LOGTABLE_PROBE), {QStringLiteral("hold"), table, QString::number(rows)});
        if (!process.waitForReadyRead(60000))
            return false;
        const QByteArray line = process.readLine().trimmed();
        if (!line.startsWith("ready "))
            return false;
        runFile = QString::fromUtf8(line.mid(6));
        return true;
    }
    // SIGKILL gives the child no chance to close normally, so its run file stays behind just as
    // after a crash; the wait reaps it for up to ten seconds.
    void kill()
    {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(10000);
    }
};

} // namespace

TEST_F(LogIntegrity, FullRunFileKeepsEveryRowLoggedAndTakesNoMore)
{
    LogTable table;
    // A cap of 16 pages makes the run file fill after a modest number of rows instead of filling
    // the disk.
    table.limitRunFilePages(16);
    ASSERT_TRUE(table.open(path));
    int logged = 0;
    bool refused = false;
    // Rows go in batches of 40 with a flush after each; the loop ends at the first refused flush,
    // and the 100000 bound stops it if the cap never bites. logged counts every appended row, the
    // refused batch included, and the row with number n holds "(n-1).((n-1)%7)", e.g. row 11 holds
    // "10.3".
    while (!refused && logged < 100000) {
        for (int k = 0; k < 40; ++k, ++logged)
            ASSERT_TRUE(table.appendRow(row(logged + 1, QStringLiteral("%1.%2").arg(logged).arg(logged % 7))));
        refused = !table.flush();
    }
    ASSERT_TRUE(refused) << "the page cap never filled the run file";
    EXPECT_GT(logged, 100) << "some batches were committed before it filled";
    EXPECT_TRUE(table.storeFailed());
    EXPECT_EQ(table.lastError(), QStringLiteral("database or disk is full (%1)").arg(table.runFileName()));

    // No row is taken any more, and none of those before is lost or doubled.
    EXPECT_FALSE(table.appendRow(row(logged + 1, QStringLiteral("late"))));
    EXPECT_FALSE(table.flush());
    // The rows of the batch whose flush was refused are still counted and readable, so a full run
    // file loses nothing already accepted by appendRow.
    ASSERT_EQ(table.count(), logged);
    std::vector<LogRow> rows;
    // Asking for 50 more rows than exist returns only the existing ones; below, starting three
    // from the end with a count of 10 returns exactly 3.
    ASSERT_TRUE(table.readRows(0, logged + 50, rows));
    ASSERT_EQ(int(rows.size()), logged);
    for (int i = 0; i < logged; ++i) {
        ASSERT_EQ(rows[i].no, i + 1);
        ASSERT_EQ(rows[i].value, QStringLiteral("%1.%2").arg(i).arg(i % 7));
    }
    ASSERT_TRUE(table.readRows(logged - 3, 10, rows));
    EXPECT_EQ(rows.size(), 3u);

    // Both save commands write exactly those rows.
    const QString text = dir.filePath(QStringLiteral("log.txt"));
    EXPECT_EQ(LogTextExport::write(table, text).status, LogTextExport::Status::Saved);
    const QList<QByteArray> lines = readAllLines(text);
    // One header line plus one line per row; the last line begins with the last row's number and a
    // tab.
    ASSERT_EQ(lines.size(), logged + 1);
    EXPECT_TRUE(lines[logged].startsWith(QByteArray::number(logged) + '\t'));
    const QString copy = dir.filePath(QStringLiteral("copy.db"));
    ASSERT_TRUE(table.copyTo(copy)) << table.lastError().toStdString();
    // Every value is distinct by construction, so both counts equal logged, and the numbers
    // 1..logged sum to logged*(logged+1)/2, e.g. 500500 for 1000 rows.
    EXPECT_EQ(sqliteCli(copy, QStringLiteral("SELECT count(*), count(DISTINCT \"Value\"), sum(\"No\") FROM log")),
              QStringLiteral("%1|%1|%2").arg(logged).arg(qint64(logged) * (logged + 1) / 2));

    // Clearing starts a new run file and logging with it.
    const QString full = table.runFileName();
    // empty() removes the full run file and clears the failed state, which the following append
    // and flush depend on.
    ASSERT_TRUE(table.empty());
    EXPECT_FALSE(QFile::exists(full));
    EXPECT_FALSE(table.storeFailed());
    ASSERT_TRUE(table.appendRow(row(1, QStringLiteral("again"))));
    ASSERT_TRUE(table.flush()) << table.lastError().toStdString();
    EXPECT_EQ(table.count(), 1);
}

TEST_F(LogIntegrity, TextOfATableFileNeverRunsAsSql)
{
    // Types that are no type names: each file is refused and left as it was.
    const QString evil = dir.filePath(QStringLiteral("evil.db"));
    // Each type text is pasted into the CREATE TABLE below; the first four would smuggle SQL if
    // the table's declared type were ever spliced into a statement, and NUMERIC is refused for
    // converting texts to numbers.
    const QStringList types = {
        QStringLiteral("'TEXT); DELETE FROM main.log; CREATE TABLE main.pwned(a); --'"),
        QStringLiteral("'TEXT); ATTACH ''%1'' AS x; --'").arg(evil),
        QStringLiteral("'TEXT /* comment */'"),
        QStringLiteral("'TEXT\"); DROP TABLE log; --'"),
        // A type name, but the field's texts would come back as numbers.
        QStringLiteral("NUMERIC"),
    };
    for (const QString &type : types) {
        const QString file = dir.filePath(QStringLiteral("typed.db"));
        QFile::remove(file);
        sqliteCli(file, QStringLiteral("CREATE TABLE log(\"No\" INTEGER, \"Time\" TEXT, \"DC/AC\" TEXT, \"Value\" %1, "
                                       "\"Nval\" REAL, \"Unit\" TEXT, \"AUTO\" TEXT);"
                                       "INSERT INTO log VALUES(1, '10:00:00', 'DC', '0.120', 120, 'V', 'AUTO');")
                               .arg(type));
        ASSERT_EQ(sqliteCli(file, QStringLiteral("SELECT count(*) FROM log")), QStringLiteral("1")) << type.toStdString();
        const QByteArray before = fileHash(file);
        const QStringList filesBefore = filesIn(dir.path());

        LogTable table;
        // For every type the open must fail with the column error and leave the file's bytes, the
        // folder's files and the schema exactly as they were.
        EXPECT_FALSE(table.open(file)) << type.toStdString();
        EXPECT_TRUE(table.lastError().startsWith(QStringLiteral("not a log table: column \"Value\"")))
            << table.lastError().toStdString();
        EXPECT_EQ(fileHash(file), before);
        EXPECT_EQ(filesIn(dir.path()), filesBefore);
        EXPECT_EQ(sqliteCli(file, QStringLiteral("SELECT group_concat(name) FROM sqlite_schema")), QStringLiteral("log"));
    }
    // Had the ATTACH in the second type run, it would have created this file.
    EXPECT_FALSE(QFile::exists(evil));

    // Names full of quotes, semicolons, comments and ATTACH are only names.
    const QString named = dir.filePath(QStringLiteral("named.db"));
    // Table and column names are quoted identifiers holding quotes, semicolons, comments and
    // ATTACH; opening, appending and copying must treat them purely as names.
    sqliteCli(named, QStringLiteral(
                         "CREATE TABLE \"log\"\"; DROP TABLE t; --\"(\"No\" INTEGER, \"Time\" TEXT, \"DC/AC\" TEXT, "
                         "\"Value\" VARCHAR(20), \"Nval\" DOUBLE PRECISION, \"Unit\" TEXT, \"AUTO\" TEXT, "
                         "\"x'); ATTACH 'pwn.db' AS p; --\" TEXT, \"/* c */ \"\"y\"\";\" decimal(10, 2));"
                         "INSERT INTO \"log\"\"; DROP TABLE t; --\" VALUES(1, '10:00:00', 'DC', '0.120', 120, 'V', "
                         "'AUTO', 'extra', 1.5);"));
    const QByteArray before = fileHash(named);
    LogTable table;
    ASSERT_TRUE(table.open(named)) << table.lastError().toStdString();
    ASSERT_TRUE(table.appendRow(row(2, QStringLiteral("-0.5"))));
    const QString copy = dir.filePath(QStringLiteral("named-copy.db"));
    ASSERT_TRUE(table.copyTo(copy)) << table.lastError().toStdString();
    table.close();
    // After the append and close the original file's bytes are unchanged; the appended row shows
    // up in the copy.
    EXPECT_EQ(fileHash(named), before);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwn.db"))));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("pwn.db"))));
    EXPECT_EQ(sqliteCli(copy, QStringLiteral("SELECT group_concat(name || ':' || type, '|') FROM pragma_table_info("
                                             "'log\"; DROP TABLE t; --')")),
              QStringLiteral("No:INTEGER|Time:TEXT|DC/AC:TEXT|Value:VARCHAR(20)|Nval:DOUBLE PRECISION|Unit:TEXT|"
                             "AUTO:TEXT|x'); ATTACH 'pwn.db' AS p; --:TEXT|/* c */ \"y\";:decimal(10, 2)"));
    EXPECT_EQ(sqliteCli(copy, QStringLiteral("SELECT group_concat(\"Value\", ',') FROM \"log\"\"; DROP TABLE t; --\"")),
              QStringLiteral("0.120,-0.5"));
}

TEST_F(LogIntegrity, HoldSurvivesEveryOtherOpenAndCloseOfTheFile)
{
    LogTable table;
    ASSERT_TRUE(table.open(path));
    // Checks the hold two ways: the probe must exit with 3, and the engine's own tool must fail to
    // insert with a "locked" message.
    const auto stillHeld = [&](const char *after) {
        EXPECT_EQ(probeOpen(path).exitCode, 3) << "a second program opened the table after " << after;
        int status = 0;
        const QString out = sqliteCli(path, QStringLiteral("INSERT INTO log(\"No\") VALUES(99)"), &status);
        EXPECT_NE(status, 0) << "the engine's tool wrote the table after " << after;
        EXPECT_TRUE(out.contains(QStringLiteral("locked"))) << out.toStdString();
    };
    stillHeld("opening");

    // What a file dialog, a type guess or a careless reader does in passing.
    {
        // Opening and closing another descriptor on the same file is the case where POSIX record
        // locks held by the process can be dropped, so the hold is checked right after.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        file.read(16);
    }
    stillHeld("a read of the file");
    QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
    stillHeld("a guess of its type from its contents");
    // Saving onto the held file is refused, both directly and through a path with "./" that names
    // the same file.
    EXPECT_FALSE(table.copyTo(path));
    EXPECT_FALSE(table.checkSaveTarget(dir.filePath(QStringLiteral("./Bremladb.db"))));
    stillHeld("saving onto it");

    table.close();
    EXPECT_EQ(probeOpen(path).exitCode, 0);
}

TEST_F(LogIntegrity, ReadOnlyTableFileIsNeverShared)
{
    // The table file becomes read-only for everyone while the folder stays usable.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QByteArray before = fileHash(path);

    // Whoever cannot write the file cannot keep anyone out of it: refused.
    // As root, the probe runs as nobody (copied where nobody may run it).
    QStringList runAs;
    // As root the probe is run as uid and gid 65534 through setpriv, from a copy inside the test
    // folder.
    if (::geteuid() == 0) {
        const QString probe = dir.filePath(QStringLiteral("probe"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(LOGTABLE_PROBE), probe));
        runAs = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                 QStringLiteral("--clear-groups"), probe};
    } else {
        runAs = {QStringLiteral(LOGTABLE_PROBE)};
    }
    QProcess p;
    QStringList command = runAs;
    command << QStringLiteral("open") << path;
    // takeFirst removes the program from the list, leaving only its arguments.
    p.start(command.takeFirst(), command);
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString output = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    EXPECT_EQ(p.exitCode(), 3) << output.toStdString();
    EXPECT_EQ(output, QStringLiteral("attempt to hold a read-only file: it is shared with every other program (%1)").arg(path));
    EXPECT_EQ(fileHash(path), before);

    // Whoever can write it (root) holds it like any other.
    LogTable table;
    // Root can write the file despite its mode, so either outcome is accepted; in both the bytes
    // must stay the same.
    if (table.open(path)) {
        EXPECT_EQ(probeOpen(path).exitCode, 3);
        table.close();
    } else {
        EXPECT_TRUE(table.lastError().startsWith(QStringLiteral("attempt to hold a read-only file")));
    }
    EXPECT_EQ(fileHash(path), before);
}

TEST_F(LogIntegrity, RunFileLivesFromTheFirstCommitToANormalClose)
{
    LogTable table;
    ASSERT_TRUE(table.open(path));
    ASSERT_TRUE(table.appendRow(row(1, QStringLiteral("1"))));
    // The run file name stays empty until a commit, so an open with no flushed rows leaves nothing
    // behind.
    EXPECT_TRUE(table.runFileName().isEmpty()) << "nothing is written before the first commit";
    ASSERT_TRUE(table.flush()) << table.lastError().toStdString();
    const QString runFile = table.runFileName();
    EXPECT_EQ(QFileInfo(runFile).absolutePath(), RunFiles::directory());
    EXPECT_TRUE(RunFiles::directory().startsWith(qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/dmmlink")));
    // The run file must be unreadable to group and others.
    EXPECT_EQ(QFile::permissions(runFile) & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_TRUE(table.takeNotice().isEmpty());
    ASSERT_TRUE(table.appendRow(row(2, QStringLiteral("2"))));
    // Row 2 is appended but never flushed; a normal close still removes the run file and its WAL,
    // and nothing is offered as unsaved.
    table.close();
    EXPECT_FALSE(QFile::exists(runFile));
    EXPECT_FALSE(QFile::exists(runFile + QStringLiteral("-wal")));
    EXPECT_TRUE(RunFiles::unsaved().isEmpty());
}

TEST_F(LogIntegrity, RunFileThatCannotBeMadeIsReportedOnceAndLoggingGoesOn)
{
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A plain file where the state folder should be makes the run folder impossible to create.
    qputenv("XDG_STATE_HOME", QFile::encodeName(blocker));

    LogTable table;
    ASSERT_TRUE(table.open(path));
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(table.appendRow(row(i, QString::number(i))));
        ASSERT_TRUE(table.flush()) << table.lastError().toStdString();
        // The notice names the blocking path on the first flush only; later flushes succeed
        // silently and rows stay readable with no run file.
        const QString notice = table.takeNotice();
        if (i == 1)
            EXPECT_TRUE(notice.contains(blocker)) << notice.toStdString();
        else
            EXPECT_TRUE(notice.isEmpty());
    }
    EXPECT_TRUE(table.runFileName().isEmpty());
    std::vector<LogRow> rows;
    ASSERT_TRUE(table.readRows(0, 10, rows));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].value, QStringLiteral("3"));
    qputenv("XDG_STATE_HOME", state);
}

TEST_F(LogIntegrity, EachProgramKeepsItsOwnRunFileAndOnlyTheKilledOnesAreOffered)
{
    QTemporaryDir other;
    const QString otherTable = other.filePath(QStringLiteral("Bremladb.db"));
    ASSERT_TRUE(LogTable::createFile(otherTable, nullptr));
    Holder first, second;
    ASSERT_TRUE(first.start(path, 7));
    ASSERT_TRUE(second.start(otherTable, 9));
    EXPECT_NE(first.runFile, second.runFile);
    // Run files of programs still running are not offered as unsaved.
    EXPECT_TRUE(RunFiles::unsaved().isEmpty());

    second.kill();
    QList<RunFiles::Run> runs = RunFiles::unsaved();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].path, second.runFile);
    // The offered run carries its row count and the table it belongs to.
    EXPECT_EQ(runs[0].rows, 9);
    EXPECT_EQ(runs[0].table, otherTable);

    first.kill();
    runs = RunFiles::unsaved();
    ASSERT_EQ(runs.size(), 2);
    // Each offered run file can be removed, after which none is offered.
    for (const RunFiles::Run &run : runs)
        EXPECT_TRUE(RunFiles::remove(run.path));
    EXPECT_TRUE(RunFiles::unsaved().isEmpty());
}
