#include "FilesTestSupport.h"
#include "TestSupport.h"

#include "files/DataFiles.h"
#include "files/FileCommands.h"
#include "files/LogDataExport.h"
#include "files/LogTextExport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <utility>
#include <vector>
#include <sys/resource.h>

namespace {

const QString DataDir = QStringLiteral(FILES_TEST_DATA);

LogRow row(int no, const char *time, const char *dcac, const char *value, const char *unit, const char *autoText)
{
    return LogRow{no, QString::fromUtf8(time), QString::fromUtf8(dcac), QString::fromUtf8(value), 0.5,
                  QString::fromUtf8(unit), QString::fromUtf8(autoText)};
}

// Signs, decimal points, an empty field and the characters the LCD symbol
// font draws as ohm, degrees, micro and the overload L.
std::vector<LogRow> smallLog()
{
    return {
        row(1, "09:05:01", "DC", "-0.123", "V", "AUTO"),
        row(2, "09:05:02", "AC", "1.234", "k*", "MANU"),
        row(3, "09:05:03", "DC", "+12.34", "m*", "AUTO"),
        row(4, "13:59:59", "", "-@", "#", ""),
        row(5, "23:00:00", "DC", "0.000", "+A", "MANU"),
        row(6, "23:00:01", "AC", "-399.9", "?", "AUTO"),
    };
}

class DataFiles : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    RecordingMessageSink m_sink;
    LogTable m_table;
};

} // namespace

TEST_F(DataFiles, TextExportWritesTheExpectedBytes)
{
    ASSERT_TRUE(openLogWithRows(m_table, path("log.db"), smallLog())) << m_table.lastError().toStdString();
    const QString out = path("saved.txt");
    EXPECT_TRUE(ExportLogAsText(m_table, out));
    EXPECT_EQ(readBytes(out), readBytes(DataDir + "/small_log.txt"));
    EXPECT_EQ(m_sink.messages, QStringList{out + "に保存"});
    EXPECT_TRUE(m_sink.errors.isEmpty());
}

TEST_F(DataFiles, EmptyLogGivesTheHeaderLineOnly)
{
    ASSERT_TRUE(openLogWithRows(m_table, path("log.db"), {}));
    EXPECT_TRUE(ExportLogAsText(m_table, path("empty.txt")));
    EXPECT_EQ(readBytes(path("empty.txt")), readBytes(DataDir + "/header_only.txt"));
}

TEST_F(DataFiles, CharacterOutsideCodePage932BecomesQuestionMark)
{
    ASSERT_TRUE(openLogWithRows(m_table, path("log.db"),
                                {row(1, "10:00:00", "DC", "1\xF0\x9F\x98\x80" "2", "\xC2\xB5V", "AUTO"),
                                 row(2, "10:00:01", "DC", "ΩΩ", "V", "AUTO")}));
    ASSERT_TRUE(ExportLogAsText(m_table, path("odd.txt")));
    const QByteArray rows = readBytes(path("odd.txt")).mid(readBytes(DataDir + "/header_only.txt").size());
    // Omega is in the code page (0x83 0xB6); the emoji and the micro sign are not.
    EXPECT_EQ(rows, QByteArray("1\t10:00:00\tDC\t1?2\t?V\tAUTO\r\n2\t10:00:01\tDC\t\x83\xB6\x83\xB6\tV\tAUTO\r\n"));
}

// A field with CR, LF or TAB (only a hostile table file holds one) is
// written as a visible escape, the same way every time: each row stays one
// line of its six fields.
TEST_F(DataFiles, ControlCharactersInAFieldNeverMakeALineOrAField)
{
    ASSERT_TRUE(writeLogFile(path("hostile.db"), {row(1, "10:00:00", "DC", "1\r\n2", "V", "AUTO"),
                                                  row(2, "10:00\t01", "A\nC", "3", "m\x01V", "MA\rNU"),
                                                  row(3, "10:00:02", "DC", "4", "V", "AUTO")}));
    ASSERT_TRUE(m_table.open(path("hostile.db"))) << m_table.lastError().toStdString();
    ASSERT_TRUE(ExportLogAsText(m_table, path("out.txt")));
    const QByteArray body = readBytes(path("out.txt")).mid(readBytes(DataDir + "/header_only.txt").size());
    const QList<QByteArray> lines = body.split('\n');
    ASSERT_EQ(lines.size(), 4) << body.toStdString(); // three rows, nothing after the last CR LF
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(lines[i].endsWith('\r'));
        EXPECT_EQ(lines[i].count('\r'), 1);
        EXPECT_EQ(lines[i].count('\t'), 5);
    }
    EXPECT_EQ(lines[0], QByteArray("1\t10:00:00\tDC\t1\\r\\n2\tV\tAUTO\r"));
    EXPECT_EQ(lines[1], QByteArray("2\t10:00\\t01\tA\\nC\t3\tm\\x01V\tMA\\rNU\r"));
    EXPECT_EQ(lines[2], QByteArray("3\t10:00:02\tDC\t4\tV\tAUTO\r"));
}

// A table file damaged inside a row: both saves name that file and what is
// wrong with it, not the file they were writing.
TEST_F(DataFiles, ADamagedTableIsNamedWithItsCauseByBothSaves)
{
    const QString table = path("damaged.db");
    runTool(QStringLiteral("sqlite3"),
            {table, QStringLiteral("CREATE TABLE log(\"No\" INTEGER, \"Time\" TEXT, \"DC/AC\" TEXT, \"Value\" TEXT, "
                                   "\"Nval\" REAL, \"Unit\" TEXT, \"AUTO\" TEXT);"
                                   "INSERT INTO log VALUES(1, '10:00:00', 'DC', printf('%.*c', 10000, '1'), 1, 'V', 'AUTO');"
                                   "INSERT INTO log VALUES(2, '10:00:01', 'DC', '2', 2, 'V', 'AUTO');")});
    // The long value's first overflow page (the third) now points nowhere:
    // the rows can be counted, the value cannot be read.
    {
        QFile file(table);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.size(), 4 * 4096);
        ASSERT_TRUE(file.seek(2 * 4096));
        ASSERT_EQ(file.write("\x7f\xff\xff\xff", 4), 4);
    }
    ASSERT_TRUE(m_table.open(table)) << m_table.lastError().toStdString();
    const QString cause = QStringLiteral("database disk image is malformed (%1)").arg(table);

    EXPECT_FALSE(CopyLogToTable(m_table, path("out.db")));
    EXPECT_EQ(m_sink.errors, QStringList{cause});
    EXPECT_FALSE(QFile::exists(path("out.db")));

    EXPECT_FALSE(ExportLogAsText(m_table, path("out.txt")));
    EXPECT_EQ(m_sink.messages, QStringList{"Could not save table to specified file: " + path("out.txt") + "\n" + cause});
    EXPECT_FALSE(QFile::exists(path("out.txt")));
}

TEST_F(DataFiles, ExportToAMissingFolderShowsItsMessage)
{
    ASSERT_TRUE(openLogWithRows(m_table, path("log.db"), smallLog()));
    const QString out = path("no-such-folder/saved.txt");
    EXPECT_FALSE(ExportLogAsText(m_table, out));
    // The stored message, then the cause.
    ASSERT_EQ(m_sink.messages.size(), 1);
    EXPECT_TRUE(m_sink.messages[0].startsWith("Could not save table to specified file: " + out + "\n"))
        << m_sink.messages[0].toStdString();
    EXPECT_GT(m_sink.messages[0].size(), ("Could not save table to specified file: " + out + "\n").size());
    EXPECT_FALSE(QFile::exists(out));

    // A closed table is no empty log: nothing is written.
    m_table.close();
    m_sink.messages.clear();
    EXPECT_FALSE(ExportLogAsText(m_table, path("closed.txt")));
    EXPECT_EQ(m_sink.messages, QStringList{"Could not save table to specified file: " + path("closed.txt") + "\ntable is not open"});
    EXPECT_FALSE(QFile::exists(path("closed.txt")));
}

TEST_F(DataFiles, FailedExportLeavesTheEarlierFileIntact)
{
    ASSERT_TRUE(openLogWithRows(m_table, path("log.db"), sampleRows(20000)));
    const QString out = path("saved.txt");
    {
        QFile earlier(out);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier export\r\n");
    }
    // A file size limit makes the write fail part-way, as a full disk would
    // (and unlike permissions it holds for root too).
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = ExportLogAsText(m_table, out);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(ok);
    ASSERT_EQ(m_sink.messages.size(), 1);
    EXPECT_TRUE(m_sink.messages[0].startsWith("Could not save table to specified file: " + out + "\n"))
        << m_sink.messages[0].toStdString();
    EXPECT_EQ(readBytes(out), QByteArray("an earlier export\r\n"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"log.db", "saved.txt"}));
}

TEST_F(DataFiles, ExportSkipsRowsLoggedWhileItRuns)
{
    ASSERT_TRUE(openLogWithRows(m_table, path("log.db"), sampleRows(3 * LogTextExport::ChunkRows)));
    int calls = 0;
    const auto result = LogTextExport::write(m_table, path("snap.txt"), [&](std::int64_t, std::int64_t total) {
        EXPECT_EQ(total, 3 * LogTextExport::ChunkRows);
        // A reading arrives between two chunks.
        if (calls++ == 1)
            EXPECT_TRUE(m_table.appendRow(sampleRows(1).front()));
        return true;
    });
    EXPECT_EQ(result.status, LogTextExport::Status::Saved);
    EXPECT_EQ(result.rows, 3 * LogTextExport::ChunkRows);
    EXPECT_EQ(readBytes(path("snap.txt")).count("\r\n"), 3 * LogTextExport::ChunkRows + 1);
    EXPECT_EQ(m_table.count(), 3 * LogTextExport::ChunkRows + 1);
}

TEST_F(DataFiles, SaveCommandChoosesTheFormatByTheExactExtension)
{
    ASSERT_TRUE(openLogWithRows(m_table, path("log.db"), smallLog()));
    ScriptedFileDialogs dialogs;
    FileCommands commands(m_table, dialogs);
    const QByteArray expectedText = readBytes(DataDir + "/small_log.txt");

    for (const char *name : {"excel.xls", "plain.txt", "upper.DB", "mixed.Db"}) {
        SCOPED_TRACE(name);
        dialogs.saveAnswer = path(name);
        commands.saveasClick();
        EXPECT_EQ(readBytes(path(name)), expectedText);
    }
    // The stored filters first, the desktop's formats after them.
    EXPECT_EQ(dialogs.saveFilter, "Excel File(*.xls);;DB File(*.db);;Txt File(*.txt);;All File(*.*);;"
                                  "CSV File, UTF-8(*.csv);;JSON Lines(*.jsonl)");
    EXPECT_EQ(dialogs.saveSuffix, "xls");
    EXPECT_EQ(m_sink.messages.size(), 4);

    // Only ".db" copies the table; the sqlite3 tool reads the copy back.
    const QString copy = path("copy.db");
    dialogs.saveAnswer = copy;
    commands.saveasClick();
    EXPECT_EQ(m_sink.messages.size(), 4) << "the table copy is silent";
    EXPECT_TRUE(m_sink.errors.isEmpty()) << m_sink.errors.join('\n').toStdString();
    const QString table = runTool("sqlite3", {copy, "SELECT name FROM sqlite_master WHERE type='table'"}).trimmed();
    ASSERT_FALSE(table.isEmpty());
    const QString rows = runTool("sqlite3", {"-separator", "|", copy,
                                             QString("SELECT No, Time, \"DC/AC\", Value, Unit, AUTO FROM \"%1\" "
                                                     "ORDER BY rowid").arg(table)});
    EXPECT_EQ(rows, "1|09:05:01|DC|-0.123|V|AUTO\n2|09:05:02|AC|1.234|k*|MANU\n3|09:05:03|DC|+12.34|m*|AUTO\n"
                    "4|13:59:59||-@|#|\n5|23:00:00|DC|0.000|+A|MANU\n6|23:00:01|AC|-399.9|?|AUTO\n");
}

TEST_F(DataFiles, CancelledSaveWritesNothing)
{
    ASSERT_TRUE(openLogWithRows(m_table, path("log.db"), smallLog()));
    ScriptedFileDialogs dialogs;
    FileCommands commands(m_table, dialogs);
    commands.saveasClick();
    EXPECT_TRUE(m_sink.messages.isEmpty());
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"log.db"});
}

TEST_F(DataFiles, TableCopyErrorGoesToTheErrorReport)
{
    ASSERT_TRUE(openLogWithRows(m_table, path("log.db"), smallLog()));
    EXPECT_FALSE(CopyLogToTable(m_table, path("missing/copy.db")));
    ASSERT_EQ(m_sink.errors.size(), 1);
    EXPECT_FALSE(m_sink.errors.front().isEmpty());
    EXPECT_TRUE(m_sink.messages.isEmpty());
}

// The window's progress dialog is modal and goes away only when told the work
// is done (done >= total): each save must say so before any message about its
// result, or the dialog stays up over the message.
TEST_F(DataFiles, SavesReportTheirEndBeforeAnyMessage)
{
    constexpr std::int64_t rows = 20000;
    using Report = std::pair<std::int64_t, std::int64_t>;
    // Each message and error, with the last progress report made before it.
    struct Sink : RecordingMessageSink
    {
        Report last{-2, -2}; // none yet
        std::vector<Report> atMessages;
        void showMessage(const QString &text) override
        {
            RecordingMessageSink::showMessage(text);
            atMessages.push_back(last);
        }
        void showError(const QString &text) override
        {
            RecordingMessageSink::showError(text);
            atMessages.push_back(last);
        }
    };
    const struct
    {
        const char *name;
        std::function<bool(const Progress &)> save;
        bool saved;
    } cases[] = {
        {"text export", [this](const Progress &p) { return ExportLogAsText(m_table, path("a.txt"), p); }, true},
        {"text export into a missing folder",
         [this](const Progress &p) { return ExportLogAsText(m_table, path("missing/a.txt"), p); }, false},
        {"text export failing part-way",
         [this](const Progress &p) {
             // A file size limit makes a write fail as a full disk would.
             rlimit before{};
             EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
             const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
             rlimit small = before;
             small.rlim_cur = 64 * 1024;
             EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
             const bool ok = ExportLogAsText(m_table, path("b.txt"), p);
             setrlimit(RLIMIT_FSIZE, &before);
             std::signal(SIGXFSZ, previousHandler);
             return ok;
         },
         false},
        {"table copy into a missing folder",
         [this](const Progress &p) { return CopyLogToTable(m_table, path("missing/a.db"), p); }, false},
    };
    ASSERT_TRUE(openLogWithRows(m_table, path("log.db"), sampleRows(int(rows))));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Sink sink;
        const Progress progress = [&sink](std::int64_t done, std::int64_t total) {
            sink.last = {done, total};
            return true;
        };
        EXPECT_EQ(c.save(progress), c.saved);
        EXPECT_EQ(sink.atMessages, std::vector<Report>{Report(rows, rows)});
    }
}

TEST_F(DataFiles, OpenCommandFollowsTheUpperCaseTest)
{
    ASSERT_TRUE(openLogWithRows(m_table, path("log.db"), smallLog()));
    ScriptedFileDialogs dialogs;
    FileCommands commands(m_table, dialogs);
    int refreshed = 0;
    commands.setRefreshGrid([&] { ++refreshed; });

    // Cancelled: nothing happens.
    commands.SpeedButton2Click();
    EXPECT_EQ(dialogs.openFilter, "access data files (*.DB);;All files (*.*)");

    // No ".DB" anywhere in the upper-case path: the message, the table stays.
    QFile(path("LOG.TXT")).open(QIODevice::WriteOnly);
    dialogs.openAnswer = path("LOG.TXT");
    commands.SpeedButton2Click();
    EXPECT_EQ(m_sink.messages, QStringList{"The \"*.DB\" は開けません。"});
    EXPECT_EQ(m_table.count(), 6);
    EXPECT_EQ(refreshed, 0);

    // ".DB" inside a folder name passes the test, but the file is no table:
    // the engine's error, and the log table stays open with this run's rows.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("DATA.DBX"));
    {
        QFile text(path("DATA.DBX/x.txt"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("No\tTime\r\n1\t10:00:00\r\n");
    }
    for (const char *name : {"DATA.DBX/x.txt", "missing.db"}) {
        SCOPED_TRACE(name);
        m_sink.errors.clear();
        dialogs.openAnswer = path(name);
        commands.SpeedButton2Click();
        EXPECT_EQ(m_sink.errors.size(), 1);
        EXPECT_TRUE(m_table.isOpen());
        EXPECT_EQ(m_table.fileName(), path("log.db"));
        EXPECT_EQ(m_table.count(), 6);
        EXPECT_TRUE(m_table.appendRow(smallLog().front())) << "logging goes on";
        EXPECT_TRUE(m_table.empty());
        for (const LogRow &r : smallLog())
            m_table.appendRow(r);
    }

    // A real table, chosen in mixed case, is opened by the path as chosen.
    // The run's unsaved rows go only by an explicit 破棄.
    ASSERT_TRUE(writeLogFile(path("Other.db"), sampleRows(3)));
    m_sink.errors.clear();
    m_sink.choice = MessageSink::Answer::No;
    dialogs.openAnswer = path("Other.db");
    commands.SpeedButton2Click();
    EXPECT_EQ(m_sink.choiceButtons, QList<MessageSink::Buttons>{MessageSink::Buttons::SaveDiscardCancel});
    EXPECT_TRUE(m_sink.errors.isEmpty()) << m_sink.errors.join('\n').toStdString();
    EXPECT_EQ(m_table.fileName(), path("Other.db"));
    EXPECT_EQ(m_table.count(), 3);
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(m_table.appendRow(smallLog().front()));
    EXPECT_EQ(m_table.count(), 4);
}

TEST_F(DataFiles, ChartPictureGoesToTheHomeFolder)
{
    ScriptedFileDialogs dialogs;
    FileCommands commands(m_table, dialogs);
    QStringList saved;
    bool succeed = true;
    commands.setChartSaver([&](const QString &file) {
        saved << file;
        return succeed;
    });
    const QString expected = QDir::homePath() + "/databmp.bmp";
    commands.BtSaveClick();
    EXPECT_EQ(m_sink.informations, QStringList{expected + "に保存"});
    EXPECT_EQ(saved, QStringList{expected});
    EXPECT_TRUE(m_sink.errors.isEmpty());

    succeed = false;
    commands.BtSaveClick();
    EXPECT_EQ(m_sink.informations.size(), 2) << "the box comes before the attempt";
    EXPECT_EQ(m_sink.errors.size(), 1);
}

// CSV and JSON Lines beside the stored text: UTF-8, RFC 4180 quoting, a date
// with every time (a day later after midnight, the last row on the day
// given), and the value as a number in the unit without prefix next to the
// text and unit the window shows.
TEST_F(DataFiles, CsvAndJsonLinesCarryDatesAndNumbers)
{
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "JST-9"); // +09:00 all year, without a zone database
    std::vector<LogRow> rows = smallLog();
    rows.push_back(row(7, "00:00:02", "DC", "3.281", "k*", "MA,\"NU"));
    ASSERT_TRUE(openLogWithRows(m_table, path("log.db"), rows));
    const QDate last(2026, 12, 13);

    ASSERT_EQ(LogDataExport::write(m_table, path("log.csv"), LogDataExport::Format::Csv, last).status,
              LogTextExport::Status::Saved);
    const QByteArray csv = readBytes(path("log.csv"));
    EXPECT_EQ(csv, QByteArray("no,time,dc_ac,value_text,unit_text,value,unit,auto\r\n"
                              "1,2026-12-12T09:05:01+09:00,DC,-0.123,V,-0.123,V,AUTO\r\n"
                              "2,2026-12-12T09:05:02+09:00,AC,1.234,k\u03a9,1234,\u03a9,MANU\r\n"
                              "3,2026-12-12T09:05:03+09:00,DC,+12.34,m\u03a9,0.01234,\u03a9,AUTO\r\n"
                              "4,2026-12-12T13:59:59+09:00,,-@,\u00b0C,,\u00b0C,\r\n"
                              "5,2026-12-12T23:00:00+09:00,DC,0.000,\u00b5A,0,A,MANU\r\n"
                              "6,2026-12-12T23:00:01+09:00,AC,-399.9,\u00b0F,-399.9,\u00b0F,AUTO\r\n"
                              "7,2026-12-13T00:00:02+09:00,DC,3.281,k\u03a9,3281,\u03a9,\"MA,\"\"NU\"\r\n"))
        << csv.constData();

    ASSERT_EQ(LogDataExport::write(m_table, path("log.jsonl"), LogDataExport::Format::JsonLines, last).status,
              LogTextExport::Status::Saved);
    const QList<QByteArray> lines = readBytes(path("log.jsonl")).split('\n');
    ASSERT_EQ(lines.size(), 8); // seven rows and the empty rest after the last line end
    EXPECT_TRUE(lines.last().isEmpty());
    const QJsonObject second = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(second.value("time").toString(), "2026-12-12T09:05:02+09:00");
    EXPECT_EQ(second.value("value").toDouble(), 1234.0);
    EXPECT_EQ(second.value("unit_text").toString(), QStringLiteral("k\u03a9"));
    EXPECT_EQ(second.value("unit").toString(), QStringLiteral("\u03a9"));
    const QJsonObject blank = QJsonDocument::fromJson(lines[3]).object();
    EXPECT_TRUE(blank.value("value").isNull());
    const QJsonObject last7 = QJsonDocument::fromJson(lines[6]).object();
    EXPECT_EQ(last7.value("no").toInt(), 7);
    EXPECT_EQ(last7.value("auto").toString(), "MA,\"NU");
    EXPECT_EQ(last7.value("time").toString(), "2026-12-13T00:00:02+09:00");

    // The save command picks them by the extension, in any case.
    ScriptedFileDialogs dialogs;
    FileCommands commands(m_table, dialogs);
    dialogs.saveAnswer = path("upper.CSV");
    commands.saveasClick();
    EXPECT_TRUE(readBytes(path("upper.CSV")).startsWith("no,time,"));
    dialogs.saveAnswer = path("again.jsonl");
    commands.saveasClick();
    EXPECT_TRUE(readBytes(path("again.jsonl")).startsWith("{\"no\":1,"));
    EXPECT_TRUE(m_sink.errors.isEmpty());
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
}
