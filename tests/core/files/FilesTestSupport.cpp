/*
 * Builds test data and runs outside tools: sampleRows makes a repeatable log of n rows, and
 * runTool runs a program and hands back its output.
 */
#include "FilesTestSupport.h"

#include <QFile>
#include <QProcess>

std::vector<LogRow> sampleRows(int n)
{
    static const char *const units[] = {"V", "mV", "k*", "#", "+A"};
    std::vector<LogRow> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        LogRow row;
        row.no = i + 1;
        // Index i counts seconds from 10:00:00, with the hour kept to 10..23; for example, i =
        // 3661 gives 11:01:01.
        row.time = QStringLiteral("%1:%2:%3")
                       .arg(10 + i / 3600 % 14, 2, 10, QLatin1Char('0'))
                       .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(i % 60, 2, 10, QLatin1Char('0'));
        row.dcac = i % 2 ? QStringLiteral("AC") : QStringLiteral("DC");
        // Every third row is negative; i = 3 gives -3.003 and i = 5 gives 5.005.
        row.value = QStringLiteral("%1%2.%3").arg(i % 3 ? "" : "-").arg(i % 400).arg(i % 1000, 3, 10, QLatin1Char('0'));
        row.nval = i;
        row.unit = QString::fromLatin1(units[i % 5]);
        row.autoText = QStringLiteral("AUTO");
        rows.push_back(row);
    }
    return rows;
}

QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A timeout, a crash or a nonzero exit code all give an empty string.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}
