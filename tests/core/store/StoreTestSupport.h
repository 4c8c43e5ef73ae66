#pragma once

// What the table tests share: another program's view of a table file.
#include "store/LogTable.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

inline QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// The engine's own command-line tool, as another program reading the file.
inline QString sqliteCli(const QString &file, const QString &sql, int *exitCode = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, sql});
    p.waitForFinished(30000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

struct ProbeResult
{
    int exitCode;
    QString output;
};

// The table opened by a program of its own (tests/store/LogTableProbe.cpp);
// `runAs` puts a command such as setpriv before it.
inline ProbeResult probeOpen(const QString &file, const QStringList &runAs = {})
{
    QProcess p;
    QStringList command = runAs;
    command << QStringLiteral(LOGTABLE_PROBE) << QStringLiteral("open") << file;
    p.start(command.takeFirst(), command);
    p.waitForFinished(30000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed()};
}

inline LogRow row(int no, const QString &value)
{
    return LogRow{no, QStringLiteral("10:11:12"), QStringLiteral("DC"), value, value.toDouble(), QStringLiteral("mV"),
                  QStringLiteral("AUTO")};
}

