#include "store/RunFiles.h"

#include "store/LogTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RunFiles {

namespace {

const char kPrefix[] = "run-";
const char kSuffix[] = ".db";

// The program that made a run file, from its name: run-<pid>-<ms>-<random>.db.
qint64 ownerOf(const QString &fileName)
{
    const QStringList parts = fileName.mid(int(sizeof kPrefix) - 1).split(QLatin1Char('-'));
    bool ok = false;
    const qint64 pid = parts.value(0).toLongLong(&ok);
    return ok ? pid : 0;
}

bool processIsGone(qint64 pid)
{
    return pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH);
}

} // namespace

QString directory()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // Relative paths are to be ignored, as for every XDG base directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/dmmlink"));
}

QString newPath(QString *error)
{
    const QString dir = directory();
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("unable to make the folder (%1)").arg(dir);
        return QString();
    }
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    const QString name = QStringLiteral("%1%2-%3-%4%5")
                             .arg(QLatin1String(kPrefix))
                             .arg(::getpid())
                             .arg(QDateTime::currentMSecsSinceEpoch())
                             .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'))
                             .arg(QLatin1String(kSuffix));
    const QString path = dir + QLatin1Char('/') + name;
    // Made here, private to the user, so the engine attaches a file that
    // exists: a connection opened without the right to create files cannot
    // attach one that does not.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(std::strerror(errno)), path);
        return QString();
    }
    ::close(fd);
    return path;
}

QList<Run> unsaved()
{
    QList<Run> runs;
    const QDir dir(directory());
    const QStringList names = dir.entryList({QLatin1String(kPrefix) + QLatin1Char('*') + QLatin1String(kSuffix)},
                                            QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        LogTable table;
        // A running program holds its run file: it cannot be opened here.
        if (!table.openRun(path))
            continue;
        Run run;
        run.path = path;
        run.rows = table.count();
        run.table = table.runRecord(QStringLiteral("table"));
        run.started = QDateTime::fromString(table.runRecord(QStringLiteral("started")), Qt::ISODate);
        run.updated = QDateTime::fromString(table.runRecord(QStringLiteral("updated")), Qt::ISODate);
        table.close();
        if (run.rows > 0)
            runs << run;
        else if (processIsGone(ownerOf(name)))
            remove(path);
    }
    std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.started < b.started; });
    return runs;
}

bool remove(const QString &path)
{
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
    return QFile::remove(path) || !QFileInfo::exists(path);
}

} // namespace RunFiles
