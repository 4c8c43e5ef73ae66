#include "store/TableCopy.h"

#include "store/LogLock.h"
#include "store/LogRows.h"
#include "store/LogSchema.h"
#include "store/Sql.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The copy a .db save writes is named .<target>.dmmlink-<pid>-XXXXXX
// until it is complete, so that one left by a killed save is known for
// this program's, and whose.
const char kCopyMark[] = ".dmmlink-";

// Makes a rename durable: the new directory entry reaches the disk.
void syncDirectory(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    if (a.isEmpty() || b.isEmpty() || ::stat(QFile::encodeName(a).constData(), &sa) != 0
        || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

namespace TableCopy {

void removeLeftovers(const QString &dir)
{
    const QDir folder(dir);
    const QStringList names = folder.entryList({QLatin1String(".*") + QLatin1String(kCopyMark) + QLatin1String("*-*")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const qsizetype mark = name.lastIndexOf(QLatin1String(kCopyMark));
        const qsizetype dash = name.indexOf(QLatin1Char('-'), mark + qsizetype(sizeof kCopyMark) - 1);
        bool ok = false;
        const qint64 pid = name.mid(mark + qsizetype(sizeof kCopyMark) - 1, dash - mark - qsizetype(sizeof kCopyMark) + 1).toLongLong(&ok);
        // Only the copy of a save whose program is gone, and only a file of
        // the user's own: a running save keeps its copy.
        if (!ok || pid <= 0 || name.size() - dash - 1 != 6 || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat st;
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid())
            ::unlink(path.constData());
    }
}

bool checkTarget(const QString &path, const QString &tableFile, const QString &runFile, QString *error)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    // Renaming a new file over the open table would leave this program
    // holding, and logging into, a file that no longer has a name.
    if ((!tableFile.isEmpty() && target == tableFile) || sameFile(target, tableFile) || sameFile(target, runFile)) {
        *error = QStringLiteral("the file is in use (%1)").arg(target);
        return false;
    }
    if (!QFileInfo::exists(target))
        return true;

    // Replacing a table that another program holds open would pull the file
    // from under it; the engine's own lock test says whether one does.
    useOpenFileLocks();
    sqlite3 *probe = nullptr;
    bool busy = false;
    QString message;
    if (sqlite3_open_v2(QFile::encodeName(target).constData(), &probe, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        const int rc = sqlite3_exec(probe, "BEGIN EXCLUSIVE; ROLLBACK", nullptr, nullptr, nullptr);
        busy = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
        message = QString::fromUtf8(sqlite3_errmsg(probe));
    }
    sqlite3_close_v2(probe);
    if (busy) {
        *error = QStringLiteral("%1 (%2)").arg(message, target);
        return false;
    }
    return true;
}

bool copy(const Source &source, const QString &path, QString *error)
{
    sqlite3 *const db = source.db;
    const LogSchema &schema = *source.schema;
    const PendingRows &pending = *source.pending;
    const QFileInfo info(path);
    const QString target = info.absoluteFilePath();
    const QString dir = info.absolutePath();
    const auto failFor = [error](const QString &message, const QString &file) {
        *error = QStringLiteral("%1 (%2)").arg(message, file);
        return false;
    };

    removeLeftovers(dir);
    QTemporaryFile temp(QStringLiteral("%1/.%2%3%4-XXXXXX").arg(dir, info.fileName(), QLatin1String(kCopyMark)).arg(::getpid()));
    temp.setAutoRemove(false);
    if (!temp.open())
        return failFor(QStringLiteral("unable to open database file: %1").arg(temp.errorString()), target);
    const QString tempPath = temp.fileName();
    temp.close();
    // A temporary file is private to its owner; the copy gets the mode of the
    // file it replaces, or that of any new file.
    {
        struct stat st;
        mode_t mode;
        if (::stat(QFile::encodeName(target).constData(), &st) == 0) {
            mode = st.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ::chmod(QFile::encodeName(tempPath).constData(), mode);
    }

    // Names are quoted and the types were checked when the table was opened.
    const QString colList = schema.columnList();
    const QString fieldList = schema.fieldColumnList();
    const QString destTable = QStringLiteral("dmm_copy.") + Sql::quoted(schema.tableName);

    bool ok = true;
    QString message;
    int errorCode = SQLITE_OK;
    const auto failed = [&] {
        if (ok) {
            message = QString::fromUtf8(sqlite3_errmsg(db));
            errorCode = sqlite3_errcode(db);
        }
        ok = false;
    };
    const auto run = [&](const QString &sql) {
        if (ok && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            failed();
    };

    sqlite3_stmt *attach = nullptr;
    if (sqlite3_prepare_v2(db, "ATTACH ?1 AS dmm_copy", -1, &attach, nullptr) == SQLITE_OK) {
        const QByteArray p = QFile::encodeName(tempPath);
        sqlite3_bind_text(attach, 1, p.constData(), p.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(attach) != SQLITE_DONE)
            failed();
    } else {
        failed();
    }
    sqlite3_finalize(attach);
    const bool attached = ok;

    // The copy is a fresh file that is thrown away on failure: it needs no
    // rollback journal, only a sync at the end before it takes the name.
    run(QStringLiteral("PRAGMA dmm_copy.journal_mode=OFF"));
    run(QStringLiteral("PRAGMA dmm_copy.synchronous=FULL"));
    run(QStringLiteral("BEGIN"));
    run(QStringLiteral("CREATE TABLE %1(%2)").arg(destTable, schema.columnDefinitions()));
    if (source.tableRows)
        run(QStringLiteral("INSERT INTO %1(%2) SELECT %2 FROM main.%3 ORDER BY %4")
                .arg(destTable, colList, Sql::quoted(schema.tableName), schema.rowidName));
    if (source.storedRows > 0)
        run(QStringLiteral("INSERT INTO %1(%2) SELECT %3 FROM run.rows WHERE rowid <= %4 ORDER BY rowid")
                .arg(destTable, fieldList, LogSchema::newTable().fieldColumnList())
                .arg(source.storedRows));
    if (ok && !pending.empty()) {
        sqlite3_stmt *insert = nullptr;
        const QString sql = QStringLiteral("INSERT INTO %1(%2) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)").arg(destTable, fieldList);
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &insert, nullptr) != SQLITE_OK)
            failed();
        for (std::size_t i = 0; ok && i < pending.size(); ++i) {
            bindRow(insert, 1, pending.at(i));
            if (sqlite3_step(insert) != SQLITE_DONE)
                failed();
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
    run(QStringLiteral("CREATE INDEX dmm_copy.%1 ON %2(%3)")
            .arg(Sql::quoted(schema.tableName + QStringLiteral("_No")), Sql::quoted(schema.tableName),
                 Sql::quoted(schema.columns[schema.fieldColumn[FieldNo]])));
    run(QStringLiteral("COMMIT"));
    if (!ok && sqlite3_get_autocommit(db) == 0)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (attached)
        sqlite3_exec(db, "DETACH dmm_copy", nullptr, nullptr, nullptr);

    if (!ok) {
        QFile::remove(tempPath);
        // The copy is new: a damaged file is one the rows came from.
        if (errorCode == SQLITE_CORRUPT || errorCode == SQLITE_NOTADB)
            return failFor(message, source.damagedFile());
        return failFor(message, target);
    }
    if (::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(tempPath);
        return failFor(QStringLiteral("unable to write database file: %1").arg(reason), target);
    }
    syncDirectory(dir);
    return true;
}

bool createEmpty(const QString &path, QString *error)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    const auto failWith = [&](const QString &message) {
        if (error)
            *error = QStringLiteral("%1 (%2)").arg(message, file);
        return false;
    };
    // O_EXCL refuses any existing name, a dangling symbolic link included.
    const QByteArray encoded = QFile::encodeName(file);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return failWith(QStringLiteral("file already exists"));
        return failWith(QStringLiteral("unable to open database file: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    ::close(fd);

    const LogSchema schema = LogSchema::newTable();
    const QByteArray sql =
        QStringLiteral("CREATE TABLE %1(%2)").arg(Sql::quoted(schema.tableName), schema.columnDefinitions()).toUtf8();

    useOpenFileLocks();
    sqlite3 *db = nullptr;
    QString message;
    if (sqlite3_open_v2(encoded.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        message = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    if (sqlite3_close(db) != SQLITE_OK && message.isEmpty())
        message = QString::fromUtf8(sqlite3_errmsg(db));
    if (!message.isEmpty()) {
        ::unlink(encoded.constData());
        return failWith(message);
    }
    return true;
}

} // namespace TableCopy
