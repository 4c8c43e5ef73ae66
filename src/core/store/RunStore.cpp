#include "store/RunStore.h"

#include "store/LogSchema.h"
#include "store/RunFiles.h"
#include "store/Sql.h"

#include <QDateTime>
#include <QFile>

#include <sqlite3.h>

#include <unistd.h>

namespace {

// A batch is committed once this many rows wait, or once the oldest has
// waited this long (the log's timer usually commits sooner).
constexpr std::size_t kBatchRows = 65536;
constexpr auto kBatchAge = std::chrono::milliseconds(1000);

QString nowText()
{
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

// Where the engine keeps a temporary database, in its own order of choice.
QString temporaryFolder()
{
    // An environment folder is used only if it is non-empty and this process may write to it and
    // search it; otherwise the fixed folders are tried in order, and "." when none qualifies.
    for (const char *name : {"SQLITE_TMPDIR", "TMPDIR"}) {
        const QString dir = qEnvironmentVariable(name);
        if (!dir.isEmpty() && ::access(QFile::encodeName(dir).constData(), W_OK | X_OK) == 0)
            return dir;
    }
    for (const char *dir : {"/var/tmp", "/usr/tmp", "/tmp"})
        if (::access(dir, W_OK | X_OK) == 0)
            return QString::fromLatin1(dir);
    return QStringLiteral(".");
}

} // namespace

bool RunStore::exec(const char *sql)
{
    return Sql::exec(m_db, sql, &m_message);
}

// Always returns false, so callers can end with `return failDb();`.
bool RunStore::failDb()
{
    m_message = QString::fromUtf8(sqlite3_errmsg(m_db));
    return false;
}

// Attaches a run store as the schema "run": a run file by path, or with an
// empty path a temporary database of the engine's that no crash outlives.
bool RunStore::attach(const QString &path, bool create)
{
    sqlite3_stmt *attach = nullptr;
    // The path is bound as a parameter rather than spliced into the SQL; SQLITE_TRANSIENT makes
    // the engine copy the bytes of `p`.
    if (sqlite3_prepare_v2(m_db, "ATTACH ?1 AS run", -1, &attach, nullptr) != SQLITE_OK)
        return failDb();
    const QByteArray p = QFile::encodeName(path);
    sqlite3_bind_text(attach, 1, p.constData(), p.size(), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (rc != SQLITE_DONE)
        return failDb();

    // Held for this program alone; in WAL mode each commit is one append to
    // the log and one sync, and the index of the log stays in memory.
    bool ok = exec("PRAGMA run.locking_mode=EXCLUSIVE") && exec("PRAGMA run.cache_size=-2048");
    // An earlier run's file was checked to be in WAL mode: nothing is
    // written to it to set what it already is.
    if (ok && create && !path.isEmpty())
        ok = exec("PRAGMA run.journal_mode=WAL") && exec("PRAGMA run.synchronous=FULL");
    // Tables are created only for a new store; open() passes false, so an earlier file's tables
    // are used as they stand.
    if (ok && create) {
        ok = exec(QStringLiteral("CREATE TABLE run.rows(%1)").arg(LogSchema::newTable().columnDefinitions()))
            && exec("CREATE TABLE run.records(key TEXT PRIMARY KEY, value)");
        // The page cap applies only to stores made here and only when positive; zero leaves the
        // engine's limit.
        if (ok && m_pageLimit > 0)
            ok = exec(QStringLiteral("PRAGMA run.max_page_count=%1").arg(m_pageLimit));
    }
    if (ok)
        ok = prepareStatements();
    // Any failure after ATTACH detaches, which also finalizes the statements that were already
    // prepared, so no "run" schema is left behind.
    if (!ok)
        detach();
    return ok;
}

bool RunStore::prepareStatements()
{
    const QString list = LogSchema::newTable().fieldColumnList();
    // The insert binds the rowid to ?1 and the fields from ?2 onward (bindRow at index 2), so the
    // field list must name seven columns for ?2..?8; the read takes the first rowid as ?1 and the
    // limit as ?2.
    return Sql::prepare(m_db,
                        QStringLiteral("INSERT INTO run.rows(rowid, %1) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)").arg(list),
                        &m_insert, &m_message)
        && Sql::prepare(m_db, QStringLiteral("SELECT %1 FROM run.rows WHERE rowid >= ?1 ORDER BY rowid LIMIT ?2").arg(list),
                        &m_read, &m_message)
        && Sql::prepare(m_db, QStringLiteral("INSERT OR REPLACE INTO run.records(key, value) VALUES(?1, ?2)"),
                        &m_writeRecord, &m_message);
}

void RunStore::finalizeStatements()
{
    // Each pointer is set to null after finalizing, so calling this twice does nothing more.
    for (sqlite3_stmt **s : {&m_insert, &m_read, &m_writeRecord}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
}

void RunStore::detach()
{
    finalizeStatements();
    sqlite3_exec(m_db, "DETACH run", nullptr, nullptr, nullptr);
}

bool RunStore::open(sqlite3 *db, const QString &path)
{
    m_db = db;
    if (!attach(path, false))
        return false;
    m_kind = Kind::File;
    m_madeHere = false;
    m_path = path;
    sqlite3_stmt *probe = nullptr;
    // One row gives the column names of run.rows in order, max(rowid) and count(*).
    bool ok = Sql::prepare(m_db,
                           QStringLiteral("SELECT (SELECT group_concat(name, ',') FROM pragma_table_info('rows', 'run')), "
                                          "max(rowid), count(*) FROM run.rows"),
                           &probe, &m_message);
    if (ok && sqlite3_step(probe) == SQLITE_ROW) {
        // The column names must equal the new-table schema's names, in the same order.
        if (Sql::columnText(probe, 0) != LogSchema::newTable().columns.join(QLatin1Char(','))) {
            m_message = QStringLiteral("not a run file");
            ok = false;
        } else if (sqlite3_column_int64(probe, 1) != sqlite3_column_int64(probe, 2)) {
            // Committed rows must fill rowids 1..count for read() and insertPending() to line up;
            // max(rowid) equal to count(*) is the test. An empty table has a null max, read as 0,
            // which equals its count of 0.
            m_message = QStringLiteral("the run file's rows are not in order");
            ok = false;
        }
        m_stored = sqlite3_column_int64(probe, 2);
    } else if (ok) {
        ok = failDb();
    }
    sqlite3_finalize(probe);
    return ok;
}

bool RunStore::start(sqlite3 *db, const QString &tableFile)
{
    m_db = db;
    m_message.clear();
    QString error;
    // A run file is tried first; on any failure its partly made file is detached and removed, and
    // a temporary store is attached instead with a notice for the user.
    const QString path = RunFiles::newPath(&error);
    if (!path.isEmpty()) {
        if (attach(path, true)
            && writeRecords({{"table", tableFile}, {"started", nowText()}, {"pid", QString::number(::getpid())}})) {
            m_kind = Kind::File;
            m_madeHere = true;
            m_path = path;
            return true;
        }
        // message() carries no file name, so the path is added here for the notice.
        error = QStringLiteral("%1 (%2)").arg(m_message, path);
        detach();
        RunFiles::remove(path);
    }
    m_notice = QStringLiteral("記録の控えのファイルを作れません。記録は続けますが、異常終了すると保存していない記録は失われます。\n%1")
                   .arg(error);
    if (attach(QString(), true)) {
        m_kind = Kind::Temporary;
        return true;
    }
    return false;
}

bool RunStore::writeRecords(std::initializer_list<std::pair<const char *, QString>> records)
{
    for (const auto &[key, value] : records) {
        const QByteArray v = value.toUtf8();
        // SQLITE_STATIC relies on `key` and `v` staying alive until the step below.
        sqlite3_bind_text(m_writeRecord, 1, key, -1, SQLITE_STATIC);
        sqlite3_bind_text(m_writeRecord, 2, v.constData(), v.size(), SQLITE_STATIC);
        const int rc = sqlite3_step(m_writeRecord);
        sqlite3_reset(m_writeRecord);
        if (rc != SQLITE_DONE)
            return failDb();
    }
    return true;
}

bool RunStore::insertPending()
{
    // On any false return the transaction may still be open; commit() checks autocommit and rolls
    // it back.
    if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt *s = m_insert;
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        // Rowids continue from the committed ones: with 100 stored and 3 pending, the rows get
        // 101, 102 and 103, and "rows" is recorded as 103 in the same transaction.
        sqlite3_bind_int64(s, 1, m_stored + std::int64_t(i) + 1);
        bindRow(s, 2, m_pending.at(i));
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE)
            return false;
    }
    const std::int64_t rows = m_stored + std::int64_t(m_pending.size());
    if (!writeRecords({{"updated", nowText()}, {"rows", QString::number(rows)}}))
        return false;
    return sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool RunStore::commit()
{
    if (!insertPending()) {
        m_message = QString::fromUtf8(sqlite3_errmsg(m_db));
        if (sqlite3_get_autocommit(m_db) == 0)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    // The count moves on and the buffer is cleared only after COMMIT succeeded; on failure every
    // row stays pending for the next try.
    m_stored += std::int64_t(m_pending.size());
    m_pending.clear();
    return true;
}

bool RunStore::commitDue() const
{
    // Never due when empty; for example 10 rows whose oldest waited 1.2 s are due, and so are
    // 65536 rows of any age.
    return !m_pending.empty()
        && (m_pending.size() >= kBatchRows || std::chrono::steady_clock::now() - m_oldestPending >= kBatchAge);
}

bool RunStore::read(std::int64_t first, std::int64_t count, std::vector<LogRow> &out)
{
    // `first` is 0-based and rowids start at 1, so index 0 reads rowid 1.
    sqlite3_bind_int64(m_read, 1, first + 1);
    sqlite3_bind_int64(m_read, 2, count);
    return fetchRows(m_read, out) || failDb();
}

void RunStore::discard()
{
    if (m_kind != Kind::None) {
        detach();
        // An earlier run's file opened by open() is detached but kept.
        if (m_kind == Kind::File && m_madeHere)
            RunFiles::remove(m_path);
        m_kind = Kind::None;
        m_path.clear();
        m_stored = 0;
    }
    m_pending.clear();
}

void RunStore::finalize()
{
    finalizeStatements();
}

void RunStore::release(bool keepFile)
{
    // The connection is already closed here, so only the state is reset; finalize() must have
    // freed the statements before it closed.
    if (m_kind == Kind::File && m_madeHere && !keepFile)
        RunFiles::remove(m_path);
    m_db = nullptr;
    m_kind = Kind::None;
    m_madeHere = false;
    m_path.clear();
    m_stored = 0;
    m_pending.clear();
}

QString RunStore::place() const
{
    if (m_kind == Kind::File)
        return m_path;
    // Both a temporary store and no store report the folder the engine would use.
    return QStringLiteral("一時ファイルの場所 %1").arg(temporaryFolder());
}

QString RunStore::record(const QString &key) const
{
    if (m_kind == Kind::None)
        return QString();
    sqlite3_stmt *s = nullptr;
    // Prepared on each call rather than kept, as records are read rarely; a prepare failure or a
    // missing key both give an empty string.
    if (sqlite3_prepare_v2(m_db, "SELECT value FROM run.records WHERE key = ?1", -1, &s, nullptr) != SQLITE_OK)
        return QString();
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(s, 1, k.constData(), k.size(), SQLITE_STATIC);
    QString value;
    if (sqlite3_step(s) == SQLITE_ROW)
        value = Sql::columnText(s, 0);
    sqlite3_finalize(s);
    return value;
}
