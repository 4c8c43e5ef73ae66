#include "store/RunFiles.h"

#include "store/LogTable.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <functional>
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

// The engine's lock bytes: a program that holds a file exclusively has a
// write lock on the shared range.
constexpr off_t kSharedFirst = 0x40000000 + 2;
constexpr off_t kSharedSize = 510;

bool heldByAnother(int fd)
{
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kSharedFirst;
    lock.l_len = kSharedSize;
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) {
        lock = {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kSharedFirst;
        lock.l_len = kSharedSize;
        if (::fcntl(fd, F_GETLK, &lock) != 0)
            return false;
    }
    return lock.l_type != F_UNLCK;
}

QString uriPath(const QString &path)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

// Moves a damaged run file (a symbolic link itself, never its target) and
// the engine's files beside it into damaged/, under a name not yet taken.
QString moveAside(const QString &path)
{
    const QString dir = directory() + QStringLiteral("/damaged");
    if (!QDir().mkpath(dir))
        return path;
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    const QString name = QFileInfo(path).fileName();
    QString target = dir + QLatin1Char('/') + name;
    for (int n = 2; QFileInfo(target).exists() || QFileInfo(target).isSymLink(); ++n)
        target = dir + QLatin1Char('/') + name + QLatin1Char('.') + QString::number(n);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0)
        return path;
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QByteArray from = QFile::encodeName(path + QLatin1String(suffix));
        ::rename(from.constData(), QFile::encodeName(target + QLatin1String(suffix)).constData());
    }
    return target;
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

Look examine(const QString &path, Run *run, QString *reason)
{
    const auto damaged = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return Look::Damaged;
    };
    // Not even a FIFO without a writer may block the look.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ELOOP)
            return damaged(QStringLiteral("a symbolic link"));
        return damaged(QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat st;
    unsigned char header[100] = {};
    const bool isFile = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const ssize_t got = isFile ? ::pread(fd, header, sizeof header, 0) : 0;
    const bool held = isFile && heldByAnother(fd);
    ::close(fd);
    if (!isFile)
        return damaged(QStringLiteral("not a regular file"));
    if (held)
        return Look::Held;
    if (st.st_size == 0) {
        // Made by a program that has not committed its first rows yet.
        if (!processIsGone(ownerOf(QFileInfo(path).fileName())))
            return Look::Held;
        return damaged(QStringLiteral("the file is empty"));
    }
    if (got < qsizetype(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0)
        return damaged(QStringLiteral("file is not a database"));
    // Every run file is in WAL mode from its first commit.
    if (header[18] != 2 || header[19] != 2)
        return damaged(QStringLiteral("not a run file"));

    // Read only and by the path as checked. The engine makes the files it
    // needs beside a file in WAL mode when they are missing; those it made
    // go again, so the look leaves the folder as it found it.
    QStringList made;
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString file = path + QLatin1String(suffix);
        if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink())
            made << file;
    }
    sqlite3 *db = nullptr;
    const QByteArray uri = QStringLiteral("file:%1?mode=ro").arg(uriPath(QFileInfo(path).absoluteFilePath())).toUtf8();
    int rc = sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW, nullptr);
    QString failure;
    Run found;
    found.path = path;
    QStringList expected;
    for (const char *name : {"No", "Time", "DC/AC", "Value", "Nval", "Unit", "AUTO"})
        expected << QLatin1String(name);
    const auto one = [&](const char *sql, const std::function<void(sqlite3_stmt *)> &row) {
        if (rc != SQLITE_OK)
            return;
        sqlite3_stmt *s = nullptr;
        rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
            row(s);
            rc = SQLITE_OK;
        }
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
        if (rc != SQLITE_OK && failure.isEmpty())
            failure = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(s);
    };
    const auto text = [](sqlite3_stmt *s, int column) {
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
        return t ? QString::fromUtf8(t, sqlite3_column_bytes(s, column)) : QString();
    };
    QString check, columns;
    std::int64_t maxRowid = 0;
    one("PRAGMA quick_check(1)", [&](sqlite3_stmt *s) { check = text(s, 0); });
    one("SELECT group_concat(name, ',') FROM pragma_table_info('rows')", [&](sqlite3_stmt *s) { columns = text(s, 0); });
    if (rc == SQLITE_OK && check != QLatin1String("ok"))
        failure = check.isEmpty() ? QStringLiteral("database disk image is malformed") : check;
    else if (rc == SQLITE_OK && columns != expected.join(QLatin1Char(',')))
        failure = QStringLiteral("not a run file");
    if (failure.isEmpty()) {
        one("SELECT max(rowid), count(*) FROM rows", [&](sqlite3_stmt *s) {
            maxRowid = sqlite3_column_int64(s, 0);
            found.rows = sqlite3_column_int64(s, 1);
        });
        one("SELECT key, value FROM records", [&](sqlite3_stmt *s) {
            const QString key = text(s, 0), value = text(s, 1);
            if (key == QLatin1String("table"))
                found.table = value;
            else if (key == QLatin1String("started"))
                found.started = QDateTime::fromString(value, Qt::ISODate);
            else if (key == QLatin1String("updated"))
                found.updated = QDateTime::fromString(value, Qt::ISODate);
        });
    }
    const int code = db ? sqlite3_errcode(db) : SQLITE_NOMEM;
    if (rc != SQLITE_OK && failure.isEmpty())
        failure = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close_v2(db);
    for (const QString &file : made)
        QFile::remove(file);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return Look::Held;
    if (failure.isEmpty() && maxRowid != found.rows)
        failure = QStringLiteral("the run file's rows are not in order");
    if (!failure.isEmpty())
        return damaged(failure);
    if (run)
        *run = found;
    return Look::Good;
}

QList<Run> unsaved(QList<Damaged> *damaged)
{
    QList<Run> runs;
    const QDir dir(directory());
    // A recovered run saved into the state folder may have been killed too.
    LogTable::removeCopyLeftovers(dir.path());
    // System: a FIFO, a device or a dangling link by such a name is a
    // damaged run file too, not something to pass over.
    const QStringList names = dir.entryList({QLatin1String(kPrefix) + QLatin1Char('*') + QLatin1String(kSuffix)},
                                            QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        Run run;
        QString reason;
        switch (examine(path, &run, &reason)) {
        case Look::Held:
            continue;
        case Look::Damaged: {
            const QString now = moveAside(path);
            if (damaged)
                *damaged << Damaged{now, reason};
            continue;
        }
        case Look::Good:
            break;
        }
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
