/*
 * Shared helpers for the tests. A message sink records boxes instead of showing them, installing
 * itself on construction and removing itself on destruction. A temporary folder is made the
 * working directory and given a fresh log table, and the previous directory comes back at the end.
 * Runners start the dmmlink binary under DMM_BUILD_DIR, which the test main fills in. Small byte
 * and file helpers follow. openLogWithRows creates or opens a table and appends rows; writeLogFile
 * builds the rows in a scratch file through it and copies the result to the target.
 */
#include "TestSupport.h"

#include "serial/TSerialDriver.h"
#include "store/LogTable.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

RecordingMessageSink::RecordingMessageSink()
{
    // Installs this object as the message sink, so it must outlive every call that shows a
    // message.
    setMessageSink(this);
}

RecordingMessageSink::~RecordingMessageSink()
{
    // Uninstalls it, so later messages never reach a destroyed object.
    setMessageSink(nullptr);
}

// The current directory is taken in the initialiser list, before the change below, so the
// destructor can return to it.
LogTableFolder::LogTableFolder()
    : m_previousDir(QDir::currentPath())
{
    // Every failure lands in m_error; isValid() is just "m_error is empty".
    if (!m_dir.isValid()) {
        m_error = m_dir.errorString();
        return;
    }
    if (!QDir::setCurrent(m_dir.path())) {
        m_error = QStringLiteral("cannot change into ") + m_dir.path();
        return;
    }
    // createFile reports any failure into m_error, which makes the folder invalid.
    LogTable::createFile(m_dir.filePath(QStringLiteral("Bremladb.db")), &m_error);
}

LogTableFolder::~LogTableFolder()
{
    // Runs even when set-up stopped halfway, which is harmless when the directory was never
    // changed.
    QDir::setCurrent(m_previousDir);
}

void clearPortDevices()
{
    // Ports 1 to 4. For example, n = 2 forgets port 2's device and unsets DMMLINK_COM2.
    for (int n = 1; n <= 4; ++n) {
        TSerialDriver::setPortDevice(n, QString());
        qunsetenv(qPrintable(QStringLiteral("DMMLINK_COM%1").arg(n)));
    }
}

QString dmmlinkProgram()
{
    return qEnvironmentVariable("DMM_BUILD_DIR") + QStringLiteral("/src/dmmlink");
}

DmmlinkRun runDmmlink(const QStringList &arguments, const QByteArray &input, int timeoutMs)
{
    QProcess process;
    process.start(dmmlinkProgram(), arguments);
    // EXPECT, not ASSERT: the test is marked failed but the run goes on and returns whatever the
    // process left.
    EXPECT_TRUE(process.waitForStarted(10000)) << dmmlinkProgram().toStdString();
    if (!input.isEmpty())
        process.write(input);
    // Closing standard input lets a program that reads to the end of its input finish.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(timeoutMs));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

QList<QByteArrayList> decodedLogRows(const QString &capture)
{
    QProcess decode;
    // Each output line is split on tabs. Only lines with exactly five fields and a non-empty fifth
    // are kept: "1.2\tDC\tV\tauto\t7" stays, a line ending in a tab does not.
    decode.start(dmmlinkProgram(), {QStringLiteral("--decode"), QStringLiteral("a"), capture});
    // A timeout gives an empty list, the same as a run with no rows.
    if (!decode.waitForFinished(30000))
        return {};
    QList<QByteArrayList> rows;
    for (const QByteArray &line : decode.readAllStandardOutput().split('\n')) {
        QByteArrayList fields = line.split('\t');
        if (fields.size() == 5 && !fields[4].isEmpty())
            rows << fields;
    }
    return rows;
}

QByteArray bytesOf(const std::vector<std::uint8_t> &bytes)
{
    // Reinterprets the bytes as chars; the size is converted to Qt's signed size type.
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

QByteArray bytesOf(const std::vector<std::vector<std::uint8_t>> &frames)
{
    QByteArray out;
    for (const auto &frame : frames)
        out += bytesOf(frame);
    return out;
}

bool writeBytes(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // A short write counts as failure, as does a failed open.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool openLogWithRows(LogTable &table, const QString &path, const std::vector<LogRow> &rows)
{
    QString error;
    // A new file is created only when none exists; an existing one is opened and the rows are
    // appended to it.
    if (!QFile::exists(path) && !LogTable::createFile(path, &error))
        return false;
    if (!table.open(path))
        return false;
    for (const LogRow &row : rows) {
        if (!table.appendRow(row))
            return false;
    }
    return true;
}

bool writeLogFile(const QString &path, const std::vector<LogRow> &rows)
{
    // The scratch file sits beside the target. It is removed before use so rows from an earlier
    // failed run cannot add to it, and removed again afterwards.
    const QString scratch = path + QStringLiteral(".scratch.db");
    QFile::remove(scratch);
    LogTable table;
    // Short-circuits: the copy happens only when every row was appended.
    const bool ok = openLogWithRows(table, scratch, rows) && table.copyTo(path);
    // Closed before the scratch file is removed.
    table.close();
    QFile::remove(scratch);
    return ok;
}
