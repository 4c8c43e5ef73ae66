#include "store/LogTable.h"

#include "store/RunFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTime>

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The log record's fields, in the order of LogRow. The names are those a
// new table gets; lookups ignore case, as the engine does.
enum Field { FieldNo, FieldTime, FieldDcAc, FieldValue, FieldNval, FieldUnit, FieldAuto, FieldCount };
const std::array<const char *, FieldCount> kFieldNames = {"No", "Time", "DC/AC", "Value", "Nval", "Unit", "AUTO"};
const std::array<const char *, FieldCount> kFieldTypes = {"INTEGER", "TEXT", "TEXT", "TEXT", "REAL", "TEXT", "TEXT"};

// Name of the table in a file this program creates.
const char kNewTableName[] = "log";
// The table file is only read: a small cache serves the grid's windows.
const char kTableCache[] = "PRAGMA main.cache_size=-512";

// Rows the cursor reads ahead at once.
constexpr int kCursorChunk = 512;
// A batch is committed once this many rows wait, or once the oldest has
// waited this long (the log's timer usually commits sooner).
constexpr std::size_t kBatchRows = 65536;
constexpr auto kBatchAge = std::chrono::milliseconds(1000);

QString quoted(const QString &identifier)
{
    QString s = identifier;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

int fieldOf(const QString &name)
{
    for (int i = 0; i < FieldCount; ++i)
        if (name.compare(QLatin1String(kFieldNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString columnText(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)) : QString();
}

// ---------------------------------------------------------------- declared types

// A declared type as the engine's grammar writes one: words, then at most
// two signed numbers in parentheses. Nothing else may come from a file into
// a statement, so no quote, semicolon, comment or second statement can.
bool isPlainTypeName(const QString &type)
{
    static const QRegularExpression grammar(QStringLiteral(
        "^(?:[A-Za-z_][A-Za-z0-9_]*(?:\\s+[A-Za-z_][A-Za-z0-9_]*)*"
        "(?:\\s*\\(\\s*[+-]?[0-9]+(?:\\.[0-9]*)?\\s*(?:,\\s*[+-]?[0-9]+(?:\\.[0-9]*)?\\s*)?\\))?)?$"));
    return grammar.match(type).hasMatch();
}

enum class Affinity { Integer, Text, Blob, Real, Numeric };

// The engine's rules for the affinity of a declared type, in their order.
Affinity affinityOf(const QString &type)
{
    const QString t = type.toUpper();
    if (t.contains(QLatin1String("INT")))
        return Affinity::Integer;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (t.isEmpty() || t.contains(QLatin1String("BLOB")))
        return Affinity::Blob;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return Affinity::Real;
    return Affinity::Numeric;
}

// A text field in a column of numeric affinity would come back changed
// ("0.120" as 0.12, "-0" as 0); the numbers hold in anything but text.
bool fieldHolds(int field, Affinity affinity)
{
    if (field == FieldNo || field == FieldNval)
        return affinity != Affinity::Text;
    return affinity == Affinity::Text || affinity == Affinity::Blob;
}

// ---------------------------------------------------------------- locks

// The engine locks a file with POSIX record locks, which belong to the
// process and vanish when the process closes *any* descriptor of that file:
// a file dialog that peeks into the table, or a probe of a save target,
// would silently hand the table to the next program. Locks of the open file
// description stay with the engine's own descriptor and still conflict with
// every other program's record locks, so the engine's fcntl is redirected
// to them.
extern "C" int fcntlOnOpenFile(int fd, int op, ...)
{
    va_list args;
    va_start(args, op);
    void *arg = va_arg(args, void *);
    va_end(args);
    const int ofdOp = op == F_SETLK ? F_OFD_SETLK : op == F_SETLKW ? F_OFD_SETLKW : op == F_GETLK ? F_OFD_GETLK : 0;
    if (ofdOp != 0) {
        auto *lock = static_cast<struct flock *>(arg);
        struct flock ofd = *lock;
        ofd.l_pid = 0;
        const int rc = ::fcntl(fd, ofdOp, &ofd);
        if (rc == 0 || errno != EINVAL) {
            if (op == F_GETLK && rc == 0)
                *lock = ofd;
            return rc;
        }
        // A kernel or file system without such locks: the engine's own kind.
    }
    return ::fcntl(fd, op, arg);
}

void useOpenFileLocks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_initialize();
        sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
        if (vfs && vfs->iVersion >= 3 && vfs->xSetSystemCall)
            vfs->xSetSystemCall(vfs, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&fcntlOnOpenFile));
    });
}

// ---------------------------------------------------------------- files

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

// Where the engine keeps a temporary database, in its own order of choice.
QString temporaryFolder()
{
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

// The copy a .db save writes is named .<target>.dmmlink-<pid>-XXXXXX
// until it is complete, so that one left by a killed save is known for
// this program's, and whose.
const char kCopyMark[] = ".dmmlink-";

} // namespace

void LogTable::removeCopyLeftovers(const QString &dir)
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

namespace {

QString nowText()
{
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

// Rows waiting to be committed, packed: one block of UTF-8 texts and a small
// record per row, so the hot path allocates only as the block grows.
class PendingRows
{
public:
    void push(const LogRowView &row)
    {
        Row r;
        r.no = row.no;
        r.nval = row.nval;
        r.start = m_text.size();
        const std::string_view texts[kTexts] = {row.time, row.dcac, row.value, row.unit, row.autoText};
        for (int i = 0; i < kTexts; ++i) {
            r.length[i] = static_cast<std::uint32_t>(texts[i].size());
            m_text.append(texts[i]);
        }
        m_rows.push_back(r);
    }

    LogRowView at(std::size_t i) const
    {
        const Row &r = m_rows[i];
        std::string_view t[kTexts];
        std::size_t offset = r.start;
        for (int k = 0; k < kTexts; ++k) {
            t[k] = std::string_view(m_text).substr(offset, r.length[k]);
            offset += r.length[k];
        }
        return LogRowView{r.no, t[0], t[1], t[2], r.nval, t[3], t[4]};
    }

    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    void clear()
    {
        m_rows.clear();
        m_text.clear();
    }

private:
    static constexpr int kTexts = 5;
    struct Row
    {
        std::int32_t no;
        double nval;
        std::size_t start;
        std::uint32_t length[kTexts];
    };
    std::vector<Row> m_rows;
    std::string m_text;
};

// Binds the seven fields of a row, in LogRow's order, to the parameters
// from `first` on.
void bindRow(sqlite3_stmt *s, int first, const LogRowView &row)
{
    const auto text = [s](int parameter, std::string_view t) {
        sqlite3_bind_text(s, parameter, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
    };
    sqlite3_bind_int64(s, first, row.no);
    text(first + 1, row.time);
    text(first + 2, row.dcac);
    text(first + 3, row.value);
    sqlite3_bind_double(s, first + 4, row.nval);
    text(first + 5, row.unit);
    text(first + 6, row.autoText);
}

LogRow toRow(const LogRowView &v)
{
    const auto text = [](std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); };
    return LogRow{v.no, text(v.time), text(v.dcac), text(v.value), v.nval, text(v.unit), text(v.autoText)};
}

} // namespace

struct LogTable::Impl
{
    sqlite3 *db = nullptr;
    QString fileName;
    QString lastError;

    // A run file opened for its rows only: no table file behind it.
    bool runOnly = false;

    QString tableName;               // the log table inside the file
    QStringList columns;             // every column of it, in declared order
    QStringList columnTypes;         // checked plain type names
    std::array<int, FieldCount> fieldColumn{}; // column index of each log field
    QString rowidName;               // a name of the row id no column shadows

    // The file's rows as opened. Their rowids never change during the run;
    // when they run without gaps a position maps straight to a rowid.
    std::int64_t baseCount = 0;
    std::int64_t baseFirstRowid = 0;
    bool baseContiguous = true;
    bool baseVisible = true;         // false once the table was emptied

    // The run's rows: rowids 1..storedCount in the run store, then `pending`.
    enum class Store { None, File, Temporary };
    Store store = Store::None;
    QString runPath;
    std::int64_t storedCount = 0;
    std::int64_t savedRunRows = 0;   // of the run's rows, those a save wrote
    bool keepRun = false;            // close() leaves the run file
    PendingRows pending;
    std::chrono::steady_clock::time_point oldestPending;
    bool storeFailed = false;
    QString notice;
    int pageLimit = 0;

    sqlite3_stmt *insertRun = nullptr;
    sqlite3_stmt *readRun = nullptr;
    sqlite3_stmt *writeRecord = nullptr;
    sqlite3_stmt *readBase = nullptr;
    sqlite3_stmt *readBaseOffset = nullptr;

    // append()/setField()/post()
    bool posting = false;
    std::array<QVariant, FieldCount> postValues;

    // cursor
    std::int64_t cursorPos = 0;
    std::int64_t cursorEnd = 0;
    std::int64_t chunkStart = 0;
    std::vector<LogRow> chunk;

    QString lastMessage;             // lastError without the file's name
    std::uint64_t generation = 0;

    bool fail(const QString &message)
    {
        lastMessage = message;
        lastError = fileName.isEmpty() ? message : QStringLiteral("%1 (%2)").arg(message, fileName);
        return false;
    }
    bool failDb() { return fail(QString::fromUtf8(sqlite3_errmsg(db))); }

    bool exec(const char *sql)
    {
        char *err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK)
            return true;
        const QString message = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_free(err);
        return fail(message);
    }
    bool exec(const QString &sql) { return exec(sql.toUtf8().constData()); }

    bool prepare(const QString &sql, sqlite3_stmt **stmt)
    {
        if (sqlite3_prepare_v3(db, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) == SQLITE_OK)
            return true;
        return failDb();
    }

    // The columns of the first `count` log fields, in Field's order, quoted
    // and joined for a statement; the types were checked when the table was
    // opened.
    QString fieldColumnList(int count = FieldCount) const
    {
        QStringList fields;
        for (int f = 0; f < count; ++f)
            fields << quoted(columns[fieldColumn[f]]);
        return fields.join(QLatin1String(", "));
    }

    std::int64_t visibleBase() const { return baseVisible ? baseCount : 0; }
    std::int64_t runCount() const { return storedCount + std::int64_t(pending.size()); }
    std::int64_t total() const { return visibleBase() + runCount(); }

    void finalizeRun()
    {
        for (sqlite3_stmt **s : {&insertRun, &readRun, &writeRecord}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
    }
    void finalize()
    {
        finalizeRun();
        for (sqlite3_stmt **s : {&readBase, &readBaseOffset}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
    }

    bool openConnection(const QString &path, int flags)
    {
        useOpenFileLocks();
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK) {
            failDb();
            sqlite3_close_v2(db);
            db = nullptr;
            return false;
        }
        sqlite3_extended_result_codes(db, 0);
        return true;
    }

    bool findLogTable();
    bool checkTypes();
    bool readInto(sqlite3_stmt *stmt, std::vector<LogRow> &out);
    bool attachRun(const QString &path, bool create);
    bool prepareRunStatements();
    bool startStore();
    void dropStore();
    QString storePlace() const;
    QString damagedSource() const;
    bool writeRecords(std::initializer_list<std::pair<const char *, QString>> records);
    bool storeRows();
};

// Picks the first table of the file that has every log field.
bool LogTable::Impl::findLogTable()
{
    sqlite3_stmt *tables = nullptr;
    if (sqlite3_prepare_v2(db,
            "SELECT name FROM main.sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
            "ORDER BY rowid",
            -1, &tables, nullptr) != SQLITE_OK)
        return failDb();
    QStringList names;
    int rc;
    while ((rc = sqlite3_step(tables)) == SQLITE_ROW)
        names << columnText(tables, 0);
    sqlite3_finalize(tables);
    if (rc != SQLITE_DONE)
        return failDb();
    if (names.isEmpty())
        return fail(QStringLiteral("no such table: the file holds no table"));

    QString firstMissing;
    for (const QString &name : names) {
        sqlite3_stmt *info = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?1, 'main')", -1, &info, nullptr) != SQLITE_OK)
            return failDb();
        const QByteArray nameUtf8 = name.toUtf8();
        sqlite3_bind_text(info, 1, nameUtf8.constData(), nameUtf8.size(), SQLITE_TRANSIENT);
        QStringList cols, types;
        while ((rc = sqlite3_step(info)) == SQLITE_ROW) {
            cols << columnText(info, 0);
            types << columnText(info, 1);
        }
        sqlite3_finalize(info);
        if (rc != SQLITE_DONE)
            return failDb();

        std::array<int, FieldCount> found;
        found.fill(-1);
        for (int c = 0; c < cols.size(); ++c) {
            const int f = fieldOf(cols[c]);
            if (f >= 0 && found[f] < 0)
                found[f] = c;
        }
        const auto missing = std::find(found.begin(), found.end(), -1);
        if (missing == found.end()) {
            tableName = name;
            columns = cols;
            columnTypes = types;
            fieldColumn = found;
            return checkTypes();
        }
        if (firstMissing.isEmpty())
            firstMissing = QStringLiteral("no such column: %1 in table %2")
                               .arg(QLatin1String(kFieldNames[missing - found.begin()]), name);
    }
    return fail(firstMissing);
}

// The file's declared types go into the copy's structure, so each must be a
// plain type name, and each log field's must keep what the log writes.
bool LogTable::Impl::checkTypes()
{
    for (int c = 0; c < columns.size(); ++c) {
        if (!isPlainTypeName(columnTypes[c]))
            return fail(QStringLiteral("not a log table: column %1 of table %2 has a type that is no type name")
                            .arg(quoted(columns[c]), quoted(tableName)));
    }
    for (int f = 0; f < FieldCount; ++f) {
        const int c = fieldColumn[f];
        if (!fieldHolds(f, affinityOf(columnTypes[c])))
            return fail(QStringLiteral("not a log table: column %1 of type %2 cannot hold the field %3")
                            .arg(quoted(columns[c]), columnTypes[c], QLatin1String(kFieldNames[f])));
    }
    for (const char *name : {"rowid", "_rowid_", "oid"}) {
        if (!columns.contains(QLatin1String(name), Qt::CaseInsensitive)) {
            rowidName = QLatin1String(name);
            return true;
        }
    }
    return fail(QStringLiteral("not a log table: its columns hide the row order of table %1").arg(quoted(tableName)));
}

bool LogTable::Impl::readInto(sqlite3_stmt *stmt, std::vector<LogRow> &out)
{
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        LogRow row;
        row.no = static_cast<std::int32_t>(sqlite3_column_int64(stmt, FieldNo));
        row.time = columnText(stmt, FieldTime);
        row.dcac = columnText(stmt, FieldDcAc);
        row.value = columnText(stmt, FieldValue);
        row.nval = sqlite3_column_double(stmt, FieldNval);
        row.unit = columnText(stmt, FieldUnit);
        row.autoText = columnText(stmt, FieldAuto);
        out.push_back(std::move(row));
    }
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE || failDb();
}

// Attaches a run store as the schema "run": a run file by path, or with an
// empty path a temporary database of the engine's that no crash outlives.
bool LogTable::Impl::attachRun(const QString &path, bool create)
{
    sqlite3_stmt *attach = nullptr;
    if (sqlite3_prepare_v2(db, "ATTACH ?1 AS run", -1, &attach, nullptr) != SQLITE_OK)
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
    if (ok && create) {
        QStringList defs;
        for (int f = 0; f < FieldCount; ++f)
            defs << quoted(QLatin1String(kFieldNames[f])) + QLatin1Char(' ') + QLatin1String(kFieldTypes[f]);
        ok = exec(QStringLiteral("CREATE TABLE run.rows(%1)").arg(defs.join(QLatin1String(", "))))
            && exec("CREATE TABLE run.records(key TEXT PRIMARY KEY, value)");
        if (ok && pageLimit > 0)
            ok = exec(QStringLiteral("PRAGMA run.max_page_count=%1").arg(pageLimit));
    }
    if (ok)
        ok = prepareRunStatements();
    if (!ok) {
        const QString error = lastError;
        finalizeRun();
        sqlite3_exec(db, "DETACH run", nullptr, nullptr, nullptr);
        lastError = error;
    }
    return ok;
}

bool LogTable::Impl::prepareRunStatements()
{
    QStringList fields;
    for (int f = 0; f < FieldCount; ++f)
        fields << quoted(QLatin1String(kFieldNames[f]));
    const QString list = fields.join(QLatin1String(", "));
    return prepare(QStringLiteral("INSERT INTO run.rows(rowid, %1) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)").arg(list),
                   &insertRun)
        && prepare(QStringLiteral("SELECT %1 FROM run.rows WHERE rowid >= ?1 ORDER BY rowid LIMIT ?2").arg(list), &readRun)
        && prepare(QStringLiteral("INSERT OR REPLACE INTO run.records(key, value) VALUES(?1, ?2)"), &writeRecord);
}

// The run store is made with the first batch: a run file, or where none can
// be made, a temporary store, with a notice to show once.
bool LogTable::Impl::startStore()
{
    QString error;
    const QString path = RunFiles::newPath(&error);
    if (!path.isEmpty()) {
        if (attachRun(path, true)
            && writeRecords({{"table", fileName}, {"started", nowText()}, {"pid", QString::number(::getpid())}})) {
            store = Store::File;
            runPath = path;
            return true;
        }
        error = QStringLiteral("%1 (%2)").arg(lastMessage, path);
        finalizeRun();
        sqlite3_exec(db, "DETACH run", nullptr, nullptr, nullptr);
        RunFiles::remove(path);
    }
    notice = QStringLiteral("記録の控えのファイルを作れません。記録は続けますが、異常終了すると保存していない記録は失われます。\n%1")
                 .arg(error);
    if (attachRun(QString(), true)) {
        store = Store::Temporary;
        return true;
    }
    return false;
}

void LogTable::Impl::dropStore()
{
    if (store == Store::None)
        return;
    finalizeRun();
    sqlite3_exec(db, "DETACH run", nullptr, nullptr, nullptr);
    if (store == Store::File && !runOnly)
        RunFiles::remove(runPath);
    store = Store::None;
    runPath.clear();
    storedCount = 0;
}

QString LogTable::Impl::storePlace() const
{
    if (store == Store::File)
        return runPath;
    return QStringLiteral("一時ファイルの場所 %1").arg(temporaryFolder());
}

// Which of the files the rows come from fails the engine's check: the
// table file, else the run file.
QString LogTable::Impl::damagedSource() const
{
    const auto checks = [this](const char *schema) {
        const QByteArray sql = QByteArray("PRAGMA ") + schema + ".quick_check(1)";
        sqlite3_stmt *s = nullptr;
        bool ok = sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW
            && qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), "ok") == 0;
        sqlite3_finalize(s);
        return ok;
    };
    if (runOnly || (!checks("main") && baseVisible) || store != Store::File || checks("run"))
        return runOnly ? runPath : fileName;
    return runPath;
}

bool LogTable::Impl::writeRecords(std::initializer_list<std::pair<const char *, QString>> records)
{
    for (const auto &[key, value] : records) {
        const QByteArray v = value.toUtf8();
        sqlite3_bind_text(writeRecord, 1, key, -1, SQLITE_STATIC);
        sqlite3_bind_text(writeRecord, 2, v.constData(), v.size(), SQLITE_STATIC);
        const int rc = sqlite3_step(writeRecord);
        sqlite3_reset(writeRecord);
        if (rc != SQLITE_DONE)
            return failDb();
    }
    return true;
}

// One transaction for the whole batch: every row of it is committed, or,
// with the transaction rolled back, none is and all stay pending.
bool LogTable::Impl::storeRows()
{
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt *s = insertRun;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        sqlite3_bind_int64(s, 1, storedCount + std::int64_t(i) + 1);
        bindRow(s, 2, pending.at(i));
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE)
            return false;
    }
    const std::int64_t rows = storedCount + std::int64_t(pending.size());
    if (!writeRecords({{"updated", nowText()}, {"rows", QString::number(rows)}}))
        return false;
    return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

LogTable::LogTable()
    : d(std::make_unique<Impl>())
{
}

LogTable::~LogTable()
{
    close();
}

QString LogTable::resolveFileName(const QString &name)
{
    const QFileInfo info(name);
    const bool bare = !name.contains(QLatin1Char('/')) && info.suffix().isEmpty();
    return QFileInfo(bare ? name + QStringLiteral(".db") : name).absoluteFilePath();
}

bool LogTable::open(const QString &name)
{
    close();
    ++d->generation;
    d->fileName = resolveFileName(name);
    d->lastError.clear();

    // No CREATE flag: a missing file is the engine's "unable to open" error.
    if (!d->openConnection(d->fileName, SQLITE_OPEN_READWRITE))
        return false;

    // A file the engine could only open for reading cannot be held against
    // other programs: they could still read it, and a second dmmlink would
    // log into the same table.
    bool ok = true;
    if (sqlite3_db_readonly(d->db, "main") == 1)
        ok = d->fail(QStringLiteral("attempt to hold a read-only file: it is shared with every other program"));

    // An exclusive transaction takes the file's exclusive lock; in exclusive
    // locking mode the lock stays with this connection after the (empty)
    // commit, so no other program can read or write the file until close.
    ok = ok && d->exec("PRAGMA locking_mode=EXCLUSIVE") && d->exec("BEGIN EXCLUSIVE");
    if (ok) {
        ok = d->findLogTable();
        if (ok) {
            sqlite3_stmt *stats = nullptr;
            ok = d->prepare(QStringLiteral("SELECT count(*), min(%1), max(%1) FROM main.%2")
                                .arg(d->rowidName, quoted(d->tableName)),
                            &stats);
            if (ok && sqlite3_step(stats) == SQLITE_ROW) {
                d->baseCount = sqlite3_column_int64(stats, 0);
                d->baseFirstRowid = sqlite3_column_int64(stats, 1);
                d->baseContiguous = d->baseCount == 0
                    || sqlite3_column_int64(stats, 2) - d->baseFirstRowid + 1 == d->baseCount;
            } else if (ok) {
                ok = d->failDb();
            }
            sqlite3_finalize(stats);
        }
        // The file was only read: ending the transaction writes nothing.
        if (ok)
            ok = d->exec("COMMIT");
        else
            sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    if (ok) {
        const QString selectList = d->fieldColumnList();
        const QString table = QStringLiteral("main.") + quoted(d->tableName);
        ok = d->exec(kTableCache)
            && d->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 >= ?1 ORDER BY %3 LIMIT ?2")
                              .arg(selectList, table, d->rowidName),
                          &d->readBase)
            && d->prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 LIMIT ?2 OFFSET ?1")
                              .arg(selectList, table, d->rowidName),
                          &d->readBaseOffset);
    }

    if (!ok) {
        const QString error = d->lastError;
        close();
        d->lastError = error;
        return false;
    }
    return true;
}

bool LogTable::openRun(const QString &runFile)
{
    close();
    ++d->generation;
    d->fileName = QFileInfo(runFile).absoluteFilePath();
    d->lastError.clear();
    d->runOnly = true;
    // Looked at read only first: nothing is written to a file, or through a
    // link, that is no run file.
    QString reason;
    const RunFiles::Look look = RunFiles::examine(d->fileName, nullptr, &reason);
    if (look != RunFiles::Look::Good) {
        d->fail(look == RunFiles::Look::Held ? QStringLiteral("database is locked") : reason);
        const QString error = d->lastError;
        close();
        d->lastError = error;
        return false;
    }
    bool ok = d->openConnection(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
        && d->exec("PRAGMA locking_mode=EXCLUSIVE") && d->attachRun(d->fileName, false);
    if (ok) {
        d->store = Impl::Store::File;
        d->runPath = d->fileName;
        // A run file is this program's own: its rows table is checked, not trusted.
        sqlite3_stmt *probe = nullptr;
        ok = d->prepare(QStringLiteral("SELECT (SELECT group_concat(name, ',') FROM pragma_table_info('rows', 'run')), "
                                       "max(rowid), count(*) FROM run.rows"),
                        &probe);
        if (ok && sqlite3_step(probe) == SQLITE_ROW) {
            QStringList expected;
            for (const char *name : kFieldNames)
                expected << QLatin1String(name);
            if (columnText(probe, 0) != expected.join(QLatin1Char(',')))
                ok = d->fail(QStringLiteral("not a run file"));
            else if (sqlite3_column_int64(probe, 1) != sqlite3_column_int64(probe, 2))
                ok = d->fail(QStringLiteral("the run file's rows are not in order"));
            d->storedCount = sqlite3_column_int64(probe, 2);
        } else if (ok) {
            ok = d->failDb();
        }
        sqlite3_finalize(probe);
    }
    if (ok) {
        // The rows' own structure, for the copy.
        d->tableName = QLatin1String(kNewTableName);
        d->columns.clear();
        d->columnTypes.clear();
        for (int f = 0; f < FieldCount; ++f) {
            d->columns << QLatin1String(kFieldNames[f]);
            d->columnTypes << QLatin1String(kFieldTypes[f]);
            d->fieldColumn[f] = f;
        }
        d->rowidName = QStringLiteral("rowid");
        d->baseCount = 0;
    }
    if (!ok) {
        const QString error = d->lastError;
        close();
        d->lastError = error;
        return false;
    }
    return true;
}

void LogTable::close()
{
    if (d->db) {
        ++d->generation;
        // Rows that came after keepRunFile() go with the others.
        if (d->keepRun && !d->pending.empty())
            flush();
        const bool deleteRun = d->store == Impl::Store::File && !d->runOnly && !d->keepRun;
        const QString runPath = d->runPath;
        d->finalize();
        sqlite3_close_v2(d->db);
        d->db = nullptr;
        // A normal end: the run's rows are discarded, as the log always was.
        if (deleteRun)
            RunFiles::remove(runPath);
    }
    d->fileName.clear();
    d->tableName.clear();
    d->columns.clear();
    d->columnTypes.clear();
    d->baseCount = 0;
    d->baseVisible = true;
    d->runOnly = false;
    d->store = Impl::Store::None;
    d->runPath.clear();
    d->storedCount = 0;
    d->savedRunRows = 0;
    d->keepRun = false;
    d->pending.clear();
    d->storeFailed = false;
    d->posting = false;
    d->cursorPos = d->cursorEnd = 0;
    d->chunk.clear();
}

bool LogTable::isOpen() const
{
    return d->db != nullptr;
}

QString LogTable::fileName() const
{
    return d->fileName;
}

QString LogTable::lastError() const
{
    return d->lastError;
}

bool LogTable::append()
{
    if (!d->db)
        return d->fail(QStringLiteral("table is not open"));
    d->postValues.fill(QVariant());
    d->posting = true;
    return true;
}

bool LogTable::setField(const QString &name, const QVariant &value)
{
    if (!d->db)
        return d->fail(QStringLiteral("table is not open"));
    if (!d->posting)
        return d->fail(QStringLiteral("no row is being appended"));
    const int f = fieldOf(name);
    if (f < 0)
        return d->fail(QStringLiteral("no such column: %1").arg(name));
    d->postValues[f] = value;
    return true;
}

bool LogTable::post()
{
    if (!d->db)
        return d->fail(QStringLiteral("table is not open"));
    if (!d->posting)
        return d->fail(QStringLiteral("no row is being appended"));
    const auto text = [this](int f) {
        const QVariant &v = d->postValues[f];
        if (v.typeId() == QMetaType::QTime)
            return v.toTime().toString(QStringLiteral("HH:mm:ss"));
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().time().toString(QStringLiteral("HH:mm:ss"));
        return v.toString();
    };
    const LogRow row{d->postValues[FieldNo].toInt(), text(FieldTime), text(FieldDcAc), text(FieldValue),
                     d->postValues[FieldNval].toDouble(), text(FieldUnit), text(FieldAuto)};
    if (!appendRow(row))
        return false;
    d->posting = false;
    return true;
}

bool LogTable::appendRow(const LogRow &row)
{
    const QByteArray time = row.time.toUtf8(), dcac = row.dcac.toUtf8(), value = row.value.toUtf8(),
                     unit = row.unit.toUtf8(), autoText = row.autoText.toUtf8();
    return appendRow(LogRowView{row.no, std::string_view(time.constData(), time.size()),
                                std::string_view(dcac.constData(), dcac.size()),
                                std::string_view(value.constData(), value.size()), row.nval,
                                std::string_view(unit.constData(), unit.size()),
                                std::string_view(autoText.constData(), autoText.size())});
}

bool LogTable::appendRow(const LogRowView &row)
{
    if (!d->db)
        return d->fail(QStringLiteral("table is not open"));
    if (d->runOnly)
        return d->fail(QStringLiteral("the rows of an earlier run are read only"));
    if (d->storeFailed)
        return false; // lastError still names the failure
    if (d->pending.empty())
        d->oldestPending = std::chrono::steady_clock::now();
    d->pending.push(row);
    return true;
}

bool LogTable::flush()
{
    if (!d->db)
        return d->fail(QStringLiteral("table is not open"));
    if (d->storeFailed)
        return false;
    if (d->pending.empty())
        return true;
    if (d->store == Impl::Store::None && !d->startStore()) {
        d->storeFailed = true;
        d->lastError = QStringLiteral("%1 (%2)").arg(d->lastMessage, d->storePlace());
        return false;
    }
    if (!d->storeRows()) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(d->db));
        if (sqlite3_get_autocommit(d->db) == 0)
            sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
        d->storeFailed = true;
        d->lastError = QStringLiteral("%1 (%2)").arg(message, d->storePlace());
        return false;
    }
    d->storedCount += std::int64_t(d->pending.size());
    d->pending.clear();
    return true;
}

bool LogTable::keepRunFile()
{
    if (!d->db || d->runOnly || unsavedRows() == 0)
        return true;
    d->keepRun = true;
    return flush();
}

bool LogTable::flushDue() const
{
    return !d->pending.empty()
        && (d->pending.size() >= kBatchRows || std::chrono::steady_clock::now() - d->oldestPending >= kBatchAge);
}

bool LogTable::storeFailed() const
{
    return d->storeFailed;
}

QString LogTable::takeNotice()
{
    return std::exchange(d->notice, QString());
}

QString LogTable::runFileName() const
{
    return d->store == Impl::Store::File ? d->runPath : QString();
}

QString LogTable::runRecord(const QString &key) const
{
    if (!d->db || d->store == Impl::Store::None)
        return QString();
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(d->db, "SELECT value FROM run.records WHERE key = ?1", -1, &s, nullptr) != SQLITE_OK)
        return QString();
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(s, 1, k.constData(), k.size(), SQLITE_STATIC);
    QString value;
    if (sqlite3_step(s) == SQLITE_ROW)
        value = columnText(s, 0);
    sqlite3_finalize(s);
    return value;
}

std::int64_t LogTable::count() const
{
    return d->db ? d->total() : -1;
}

std::int64_t LogTable::runRows() const
{
    return d->db ? d->runCount() : 0;
}

std::int64_t LogTable::unsavedRows() const
{
    // The rows of an earlier run are offered at start-up, never discarded here.
    if (!d->db || d->runOnly)
        return 0;
    return std::max<std::int64_t>(0, d->runCount() - d->savedRunRows);
}

void LogTable::markSaved(std::int64_t runRows)
{
    d->savedRunRows = std::max(d->savedRunRows, runRows);
}

bool LogTable::empty()
{
    if (!d->db)
        return d->fail(QStringLiteral("table is not open"));
    if (d->runOnly)
        return d->fail(QStringLiteral("the rows of an earlier run are read only"));
    // A new run file from the next batch on: deleting rows would need room
    // on a disk that may just have run full.
    d->dropStore();
    d->pending.clear();
    d->savedRunRows = 0;
    d->storeFailed = false;
    d->baseVisible = false;
    ++d->generation;
    d->cursorPos = d->cursorEnd = 0;
    d->chunk.clear();
    return true;
}

std::uint64_t LogTable::generation() const
{
    return d->generation;
}

LogTable::FileRows LogTable::fileRows() const
{
    FileRows rows;
    if (!d->db || d->runOnly || d->visibleBase() == 0)
        return rows;
    // No ... Unit: the statistics read no AUTO.
    rows.path = d->fileName;
    rows.query = QStringLiteral("SELECT %1 FROM main.%2 ORDER BY %3")
                     .arg(d->fieldColumnList(FieldAuto), quoted(d->tableName), d->rowidName);
    rows.rows = d->visibleBase();
    return rows;
}

bool LogTable::first()
{
    if (!d->db)
        return d->fail(QStringLiteral("table is not open"));
    d->cursorPos = 0;
    d->cursorEnd = d->total();
    d->chunkStart = 0;
    d->chunk.clear();
    return d->cursorEnd == 0 || readRows(0, kCursorChunk, d->chunk);
}

bool LogTable::next()
{
    if (!d->db)
        return d->fail(QStringLiteral("table is not open"));
    if (d->cursorPos >= d->cursorEnd)
        return true;
    ++d->cursorPos;
    if (d->cursorPos < d->cursorEnd && d->cursorPos >= d->chunkStart + std::int64_t(d->chunk.size())) {
        d->chunkStart = d->cursorPos;
        if (!readRows(d->cursorPos, kCursorChunk, d->chunk))
            return false;
        // The table was emptied under the cursor: nothing is left to visit.
        if (d->chunk.empty())
            d->cursorEnd = d->cursorPos;
    }
    return true;
}

bool LogTable::eof() const
{
    return d->cursorPos >= d->cursorEnd;
}

QString LogTable::fieldText(const QString &name) const
{
    if (eof())
        return QString();
    const std::int64_t i = d->cursorPos - d->chunkStart;
    if (i < 0 || i >= std::int64_t(d->chunk.size()))
        return QString();
    const LogRow &row = d->chunk[i];
    switch (fieldOf(name)) {
    case FieldNo: return QString::number(row.no);
    case FieldTime: return row.time;
    case FieldDcAc: return row.dcac;
    case FieldValue: return row.value;
    case FieldNval: return QString::number(row.nval, 'g', 17);
    case FieldUnit: return row.unit;
    case FieldAuto: return row.autoText;
    default:
        d->lastError = QStringLiteral("no such column: %1").arg(name);
        return QString();
    }
}

bool LogTable::readRows(std::int64_t position, int count, std::vector<LogRow> &out) const
{
    out.clear();
    if (!d->db)
        return d->fail(QStringLiteral("table is not open"));
    if (position < 0 || count <= 0 || position >= d->total())
        return true;
    const std::int64_t end = std::min(d->total(), position + count);
    out.reserve(std::size_t(end - position));
    // Each position is read from where that row is kept, and only there:
    // the table file, the run store, then the rows not yet committed.
    if (position < d->visibleBase()) {
        const std::int64_t n = std::min(end, d->visibleBase()) - position;
        sqlite3_stmt *s = d->baseContiguous ? d->readBase : d->readBaseOffset;
        sqlite3_bind_int64(s, 1, d->baseContiguous ? d->baseFirstRowid + position : position);
        sqlite3_bind_int64(s, 2, n);
        if (!d->readInto(s, out))
            return false;
        if (std::int64_t(out.size()) != n)
            return d->fail(QStringLiteral("the table holds fewer rows than it did when opened"));
        position += n;
    }
    const std::int64_t storedEnd = d->visibleBase() + d->storedCount;
    if (position < end && position < storedEnd) {
        const std::int64_t n = std::min(end, storedEnd) - position;
        const std::size_t before = out.size();
        sqlite3_bind_int64(d->readRun, 1, position - d->visibleBase() + 1);
        sqlite3_bind_int64(d->readRun, 2, n);
        // These rows come from the run file: its name goes with the error.
        if (!d->readInto(d->readRun, out)) {
            d->lastError = QStringLiteral("%1 (%2)").arg(d->lastMessage, d->storePlace());
            return false;
        }
        if (std::int64_t(out.size() - before) != n)
            return d->fail(QStringLiteral("the run file holds fewer rows than were committed"));
        position += n;
    }
    for (; position < end; ++position)
        out.push_back(toRow(d->pending.at(std::size_t(position - storedEnd))));
    return true;
}

bool LogTable::checkSaveTarget(const QString &path)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    const auto inUse = [this](const QString &file) {
        d->lastError = QStringLiteral("the file is in use (%1)").arg(file);
        return false;
    };
    // Renaming a new file over the open table would leave this program
    // holding, and logging into, a file that no longer has a name.
    if (d->db && (target == d->fileName || sameFile(target, d->fileName) || sameFile(target, d->runPath)))
        return inUse(target);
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
        d->lastError = QStringLiteral("%1 (%2)").arg(message, target);
        return false;
    }
    return true;
}

bool LogTable::copyTo(const QString &path)
{
    if (!d->db)
        return d->fail(QStringLiteral("table is not open"));
    if (!checkSaveTarget(path))
        return false;
    const QFileInfo info(path);
    const QString target = info.absoluteFilePath();
    const QString dir = info.absolutePath();
    const auto failFor = [this](const QString &message, const QString &file) {
        d->lastError = QStringLiteral("%1 (%2)").arg(message, file);
        return false;
    };

    removeCopyLeftovers(dir);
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
    QStringList defs, cols;
    for (int c = 0; c < d->columns.size(); ++c) {
        defs << (quoted(d->columns[c]) + QLatin1Char(' ') + d->columnTypes[c]).trimmed();
        cols << quoted(d->columns[c]);
    }
    QStringList runFields;
    for (const char *name : kFieldNames)
        runFields << quoted(QLatin1String(name));
    const QString colList = cols.join(QLatin1String(", "));
    const QString fieldList = d->fieldColumnList();
    const QString destTable = QStringLiteral("dmm_copy.") + quoted(d->tableName);

    bool ok = true;
    QString error;
    int errorCode = SQLITE_OK;
    const auto failed = [&] {
        if (ok) {
            error = QString::fromUtf8(sqlite3_errmsg(d->db));
            errorCode = sqlite3_errcode(d->db);
        }
        ok = false;
    };
    const auto run = [&](const QString &sql) {
        if (ok && sqlite3_exec(d->db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            failed();
    };

    sqlite3_stmt *attach = nullptr;
    if (sqlite3_prepare_v2(d->db, "ATTACH ?1 AS dmm_copy", -1, &attach, nullptr) == SQLITE_OK) {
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
    run(QStringLiteral("CREATE TABLE %1(%2)").arg(destTable, defs.join(QLatin1String(", "))));
    if (d->visibleBase() > 0)
        run(QStringLiteral("INSERT INTO %1(%2) SELECT %2 FROM main.%3 ORDER BY %4")
                .arg(destTable, colList, quoted(d->tableName), d->rowidName));
    if (d->storedCount > 0)
        run(QStringLiteral("INSERT INTO %1(%2) SELECT %3 FROM run.rows WHERE rowid <= %4 ORDER BY rowid")
                .arg(destTable, fieldList, runFields.join(QLatin1String(", ")))
                .arg(d->storedCount));
    if (ok && !d->pending.empty()) {
        sqlite3_stmt *insert = nullptr;
        const QString sql = QStringLiteral("INSERT INTO %1(%2) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)").arg(destTable, fieldList);
        if (sqlite3_prepare_v2(d->db, sql.toUtf8().constData(), -1, &insert, nullptr) != SQLITE_OK)
            failed();
        for (std::size_t i = 0; ok && i < d->pending.size(); ++i) {
            bindRow(insert, 1, d->pending.at(i));
            if (sqlite3_step(insert) != SQLITE_DONE)
                failed();
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
    run(QStringLiteral("CREATE INDEX dmm_copy.%1 ON %2(%3)")
            .arg(quoted(d->tableName + QStringLiteral("_No")), quoted(d->tableName),
                 quoted(d->columns[d->fieldColumn[FieldNo]])));
    run(QStringLiteral("COMMIT"));
    if (!ok && sqlite3_get_autocommit(d->db) == 0)
        sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (attached)
        sqlite3_exec(d->db, "DETACH dmm_copy", nullptr, nullptr, nullptr);

    if (!ok) {
        QFile::remove(tempPath);
        // The copy is new: a damaged file is one the rows came from.
        if (errorCode == SQLITE_CORRUPT || errorCode == SQLITE_NOTADB)
            return failFor(error, d->damagedSource());
        return failFor(error, target);
    }
    if (::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(tempPath);
        return failFor(QStringLiteral("unable to write database file: %1").arg(reason), target);
    }
    syncDirectory(dir);
    return true;
}

bool LogTable::createFile(const QString &path, QString *error)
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

    QStringList defs;
    for (int f = 0; f < FieldCount; ++f)
        defs << quoted(QLatin1String(kFieldNames[f])) + QLatin1Char(' ') + QLatin1String(kFieldTypes[f]);
    const QByteArray sql =
        QStringLiteral("CREATE TABLE %1(%2)").arg(quoted(QLatin1String(kNewTableName)), defs.join(QLatin1String(", "))).toUtf8();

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

void LogTable::limitRunFilePages(int pages)
{
    d->pageLimit = pages;
}
