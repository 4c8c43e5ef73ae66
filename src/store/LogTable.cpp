/*
 * Opens an existing SQLite file, picks the first table that has all seven log fields, and shows
 * that table's rows followed by the rows added during the run as one sequence of positions counted
 * from zero. While open, the file is held under an exclusive lock. New rows go into a temporary
 * table with the same columns, inside a transaction kept open between calls, so the file's own
 * table is never written. readRows splits a position range between the two tables; the cursor
 * (first, next, eof, fieldText) reads through it in chunks. Rows arrive through
 * append/setField/post, which can fill any column by name, or through appendRow, which binds only
 * the seven fields. copyTo writes the visible rows to a new file that is then renamed onto the
 * target, and createFile makes a new file holding an empty log table.
 */
#include "LogTable.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTime>

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The log record's fields, in the order of LogRow. The names are those a
// new table gets; lookups ignore case, as the engine does.
enum Field { FieldNo, FieldTime, FieldDcAc, FieldValue, FieldNval, FieldUnit, FieldAuto, FieldCount };
// The order must match the Field enum. readInto reads result column i as field i, and selectList
// and createFile are built in this same order.
const std::array<const char *, FieldCount> kFieldNames = {"No", "Time", "DC/AC", "Value", "Nval", "Unit", "AUTO"};
// Used only by createFile. open copies the declared types of the table it finds instead.
const std::array<const char *, FieldCount> kFieldTypes = {"INTEGER", "TEXT", "TEXT", "TEXT", "REAL", "TEXT", "TEXT"};

// Name of the table in a file this program creates.
const char kNewTableName[] = "log";
// The run's rows; a temporary table lives only as long as the connection.
const char kRunTable[] = "temp.dmm_run";
// Enough pages for the grid's windows and the append path; a long run
// spills to the engine's temporary file instead of growing the process.
const char kCacheSizes[] = "PRAGMA temp_store=FILE; PRAGMA main.cache_size=-2048; PRAGMA temp.cache_size=-16384;";

// Rows the cursor reads ahead at once.
constexpr int kCursorChunk = 512;

// Inner quotes are doubled, so a"b becomes "a""b". This lets any table or column name read from
// the file be placed into SQL text.
QString quoted(const QString &identifier)
{
    QString s = identifier;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Matches without regard to case, so "nval" gives FieldNval (4). Any other name gives -1, which
// fieldText reports as an unknown column.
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
    // A NULL column gives a null QString. The byte count is taken after the text call, so it is
    // the length of the UTF-8 text that call returned.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)) : QString();
}

// Makes a rename durable: the new directory entry reaches the disk.
void syncDirectory(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Compares device and inode, so two spellings of one file, such as a link or a relative path,
// count as the same file. If either stat fails, the two paths count as different.
bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

struct LogTable::Impl
{
    sqlite3 *db = nullptr;
    QString fileName;
    QString lastError;

    QString tableName;               // the log table inside the file
    QStringList columns;             // every column of it, in declared order
    QStringList columnTypes;
    // Maps each Field to an index into columns. For a table (id, No, Time, …), FieldNo maps to 1.
    // The insert statement's parameter for column c is c + 2, because parameter 1 is the rowid.
    std::array<int, FieldCount> fieldColumn{}; // column index of each log field
    QString selectList;              // the seven fields, quoted, in LogRow order

    // The file's rows as opened. Their rowids never change during the run;
    // when they run without gaps a position maps straight to a rowid.
    std::int64_t baseCount = 0;
    // The smallest rowid. When the rows are contiguous, position p is rowid baseFirstRowid + p.
    std::int64_t baseFirstRowid = 0;
    bool baseContiguous = true;
    // Hiding the file's rows takes them out of count, reads and copyTo. Nothing is deleted from
    // the file.
    bool baseVisible = true;         // false once the table was emptied
    // post and appendRow bind runCount + 1 as the rowid, which keeps run rowids at 1..runCount, as
    // readRows assumes.
    std::int64_t runCount = 0;       // rows of this run; their rowids are 1..runCount
    bool inTransaction = false;

    sqlite3_stmt *insert = nullptr;
    sqlite3_stmt *readBase = nullptr;
    sqlite3_stmt *readBaseOffset = nullptr;
    sqlite3_stmt *readRun = nullptr;

    // append()/setField()/post()
    bool pending = false;
    // One value per column of the log table, in declared order. The vector is sized when open
    // succeeds.
    std::vector<QVariant> pendingValues;

    // cursor
    std::int64_t cursorPos = 0;
    // cursorEnd is the total taken when first() ran. chunkStart is the position of chunk[0].
    std::int64_t cursorEnd = 0;
    std::int64_t chunkStart = 0;
    std::vector<LogRow> chunk;

    bool fail(const QString &message)
    {
        // The file name, when one is set, follows the message in parentheses.
        lastError = fileName.isEmpty() ? message : QStringLiteral("%1 (%2)").arg(message, fileName);
        return false;
    }
    bool failDb() { return fail(QString::fromUtf8(sqlite3_errmsg(db))); }

    // sqlite3_exec may run several statements, as kCacheSizes needs. The engine's own message is
    // preferred, and the connection's message is used when there is none.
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
        // PERSISTENT because these statements live for as long as the file is open.
        if (sqlite3_prepare_v3(db, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) == SQLITE_OK)
            return true;
        return failDb();
    }

    std::int64_t visibleBase() const { return baseVisible ? baseCount : 0; }
    // Positions 0..visibleBase()-1 are file rows; the positions after them are run rows.
    std::int64_t total() const { return visibleBase() + runCount; }

    void finalize()
    {
        // Each pointer is set to null, so finalizing again on a later close hits only null
        // pointers, which sqlite3_finalize ignores.
        for (sqlite3_stmt **s : {&insert, &readBase, &readBaseOffset, &readRun}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
    }

    bool findLogTable();
    bool readInto(sqlite3_stmt *stmt, std::vector<LogRow> &out);
};

// Picks the first table of the file that has every log field.
bool LogTable::Impl::findLogTable()
{
    sqlite3_stmt *tables = nullptr;
    // Lists tables in the order they were created, skipping the engine's own names that begin with
    // sqlite_. The ESCAPE makes the underscore a literal character instead of a wildcard.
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
        // The table name is a bound parameter, so it needs no quoting. Columns come back in
        // declared order.
        const QString sql = QStringLiteral("SELECT name, type FROM pragma_table_info(?1, 'main')");
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &info, nullptr) != SQLITE_OK)
            return failDb();
        const QByteArray nameUtf8 = name.toUtf8();
        sqlite3_bind_text(info, 1, nameUtf8.constData(), nameUtf8.size(), SQLITE_TRANSIENT);
        QStringList cols, types;
        while (sqlite3_step(info) == SQLITE_ROW) {
            cols << columnText(info, 0);
            types << columnText(info, 1);
        }
        sqlite3_finalize(info);

        // Holds the index of the first column that matches each field. If two columns match one
        // field without regard to case, the first one wins.
        std::array<int, FieldCount> found;
        found.fill(-1);
        for (int c = 0; c < cols.size(); ++c) {
            const int f = fieldOf(cols[c]);
            if (f >= 0 && found[f] < 0)
                found[f] = c;
        }
        // The first field with no column. For the first table that lacks a field, the error names
        // it, for example "no such column: Nval in table t". Tables after that one are tried but
        // not reported.
        const auto missing = std::find(found.begin(), found.end(), -1);
        if (missing == found.end()) {
            tableName = name;
            columns = cols;
            columnTypes = types;
            fieldColumn = found;
            return true;
        }
        if (firstMissing.isEmpty())
            firstMissing = QStringLiteral("no such column: %1 in table %2")
                               .arg(QLatin1String(kFieldNames[missing - found.begin()]), name);
    }
    return fail(firstMissing);
}

bool LogTable::Impl::readInto(sqlite3_stmt *stmt, std::vector<LogRow> &out)
{
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        LogRow row;
        // Correct only for statements that select selectList, where result column i is field i. No
        // is narrowed to 32 bits.
        row.no = static_cast<std::int32_t>(sqlite3_column_int64(stmt, FieldNo));
        row.time = columnText(stmt, FieldTime);
        row.dcac = columnText(stmt, FieldDcAc);
        row.value = columnText(stmt, FieldValue);
        row.nval = sqlite3_column_double(stmt, FieldNval);
        row.unit = columnText(stmt, FieldUnit);
        row.autoText = columnText(stmt, FieldAuto);
        out.push_back(std::move(row));
    }
    // The reset lets the statement be bound again. Rows read before an error stay in out.
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE || failDb();
}

LogTable::LogTable()
    : d(new Impl)
{
}

LogTable::~LogTable()
{
    close();
    delete d;
}

// A bare name with no slash and no suffix gets ".db": "run" becomes run.db in the current
// directory. "run.txt" and "logs/run" keep their names and are only made absolute.
QString LogTable::resolveFileName(const QString &name)
{
    const QFileInfo info(name);
    const bool bare = !name.contains(QLatin1Char('/')) && info.suffix().isEmpty();
    return QFileInfo(bare ? name + QStringLiteral(".db") : name).absoluteFilePath();
}

bool LogTable::open(const QString &name)
{
    // Closing first means a second open starts from a clean state.
    close();
    d->fileName = resolveFileName(name);
    d->lastError.clear();

    // No CREATE flag: a missing file is the engine's "unable to open" error.
    if (sqlite3_open_v2(QFile::encodeName(d->fileName).constData(), &d->db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        d->failDb();
        sqlite3_close_v2(d->db);
        d->db = nullptr;
        return false;
    }
    // The connection reports basic result codes rather than extended ones.
    sqlite3_extended_result_codes(d->db, 0);

    // An exclusive transaction takes the file's exclusive lock; in exclusive
    // locking mode the lock stays with this connection after the (empty)
    // commit, so no other program can read or write the file until close.
    bool ok = d->exec("PRAGMA locking_mode=EXCLUSIVE") && d->exec("BEGIN EXCLUSIVE");
    if (ok) {
        ok = d->findLogTable();
        if (ok) {
            sqlite3_stmt *stats = nullptr;
            // One query gives the row count and the rowid span. Count 100 with rowids 1..100 is
            // contiguous. Count 100 with rowids 1..120 is not, so reads fall back to OFFSET. An
            // empty table gives a NULL min, read as 0, and counts as contiguous.
            ok = d->prepare(QStringLiteral("SELECT count(*), min(rowid), max(rowid) FROM main.%1").arg(quoted(d->tableName)),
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
        QStringList defs;
        for (int c = 0; c < d->columns.size(); ++c)
            defs << (quoted(d->columns[c]) + QLatin1Char(' ') + d->columnTypes[c]).trimmed();
        QStringList fields;
        for (int f = 0; f < FieldCount; ++f)
            fields << quoted(d->columns[d->fieldColumn[f]]);
        d->selectList = fields.join(QLatin1String(", "));

        QStringList params;
        // One parameter more than there are columns: ?1 is the rowid and column c is ?(c+2). Seven
        // columns give ?1..?8.
        for (int c = 0; c <= d->columns.size(); ++c)
            params << QStringLiteral("?%1").arg(c + 1);
        QStringList allColumns;
        for (const QString &c : std::as_const(d->columns))
            allColumns << quoted(c);
        const QString table = QStringLiteral("main.") + quoted(d->tableName);
        // BEGIN comes last, so appends are grouped in one transaction that touches only the
        // temporary table.
        ok = d->exec(kCacheSizes)
            && d->exec(QStringLiteral("CREATE TABLE %1(%2)").arg(QLatin1String(kRunTable), defs.join(QLatin1String(", "))))
            && d->prepare(QStringLiteral("INSERT INTO %1(rowid, %2) VALUES(%3)")
                              .arg(QLatin1String(kRunTable), allColumns.join(QLatin1String(", ")),
                                   params.join(QLatin1String(", "))),
                          &d->insert)
            && d->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid >= ?1 ORDER BY rowid LIMIT ?2")
                              .arg(d->selectList, table),
                          &d->readBase)
            && d->prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid LIMIT ?2 OFFSET ?1").arg(d->selectList, table),
                          &d->readBaseOffset)
            && d->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid >= ?1 ORDER BY rowid LIMIT ?2")
                              .arg(d->selectList, QLatin1String(kRunTable)),
                          &d->readRun)
            && d->exec("BEGIN");
        // copyTo commits this transaction before ATTACH and opens a new one afterwards.
        d->inTransaction = ok;
    }

    // On any failure the open is undone: isOpen() is false and lastError holds the first error.
    if (!ok) {
        const QString error = d->lastError;
        close();
        d->lastError = error;
        return false;
    }
    d->pendingValues.assign(d->columns.size(), QVariant());
    return true;
}

void LogTable::close()
{
    if (d->db) {
        d->finalize();
        // Closing drops the temporary table and with it the run's rows.
        sqlite3_close_v2(d->db);
        d->db = nullptr;
    }
    d->fileName.clear();
    d->tableName.clear();
    d->columns.clear();
    d->columnTypes.clear();
    // lastError is not cleared, so a caller can still read why an open failed.
    d->baseCount = d->runCount = 0;
    d->baseVisible = true;
    d->inTransaction = false;
    d->pending = false;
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
    // Every column starts as null. A row that was started but never posted is dropped.
    std::fill(d->pendingValues.begin(), d->pendingValues.end(), QVariant());
    d->pending = true;
    return true;
}

bool LogTable::setField(const QString &name, const QVariant &value)
{
    if (!d->db)
        return d->fail(QStringLiteral("table is not open"));
    if (!d->pending)
        return d->fail(QStringLiteral("no row is being appended"));
    for (int c = 0; c < d->columns.size(); ++c) {
        // Any column of the table can be set, not just the seven log fields. Case is ignored and
        // the first match is used.
        if (d->columns[c].compare(name, Qt::CaseInsensitive) == 0) {
            d->pendingValues[c] = value;
            return true;
        }
    }
    return d->fail(QStringLiteral("no such column: %1").arg(name));
}

bool LogTable::post()
{
    if (!d->db)
        return d->fail(QStringLiteral("table is not open"));
    if (!d->pending)
        return d->fail(QStringLiteral("no row is being appended"));
    sqlite3_stmt *s = d->insert;
    sqlite3_bind_int64(s, 1, d->runCount + 1);
    // SQLITE_STATIC means the engine uses these buffers without copying them. Reserving space for
    // every column keeps push_back from reallocating while earlier bindings point into the vector.
    std::vector<QByteArray> texts; // alive until the step
    texts.reserve(d->columns.size());
    for (int c = 0; c < d->columns.size(); ++c) {
        const QVariant &v = d->pendingValues[c];
        const int p = c + 2;
        // An invalid QVariant binds NULL. QTime and QDateTime become "HH:mm:ss" and drop the date,
        // so 14:00:05 on any day is stored as "14:00:05". Other types, such as ULongLong or
        // QString, are bound as their text.
        switch (v.typeId()) {
        case QMetaType::UnknownType:
            sqlite3_bind_null(s, p);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
            sqlite3_bind_int64(s, p, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            sqlite3_bind_double(s, p, v.toDouble());
            break;
        case QMetaType::QTime:
            texts.push_back(v.toTime().toString(QStringLiteral("HH:mm:ss")).toUtf8());
            sqlite3_bind_text(s, p, texts.back().constData(), texts.back().size(), SQLITE_STATIC);
            break;
        case QMetaType::QDateTime:
            texts.push_back(v.toDateTime().time().toString(QStringLiteral("HH:mm:ss")).toUtf8());
            sqlite3_bind_text(s, p, texts.back().constData(), texts.back().size(), SQLITE_STATIC);
            break;
        default:
            texts.push_back(v.toString().toUtf8());
            sqlite3_bind_text(s, p, texts.back().constData(), texts.back().size(), SQLITE_STATIC);
            break;
        }
    }
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    // Clearing the bindings releases the pointers into texts before texts is destroyed.
    sqlite3_clear_bindings(s);
    // After a failure, pending stays true, so the row can be changed and posted again.
    if (rc != SQLITE_DONE)
        return d->failDb();
    ++d->runCount;
    d->pending = false;
    return true;
}

bool LogTable::appendRow(const LogRow &row)
{
    // The byte arrays live until the call returns, which covers the string_views that point into
    // them.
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
    sqlite3_stmt *s = d->insert;
    const auto &col = d->fieldColumn;
    // The parameter number is the column index + 2, because parameter 1 is the rowid. This path
    // ignores the pending row of append/post.
    const auto text = [s](int column, std::string_view t) {
        sqlite3_bind_text(s, column + 2, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
    };
    sqlite3_bind_int64(s, 1, d->runCount + 1);
    sqlite3_bind_int64(s, col[FieldNo] + 2, row.no);
    text(col[FieldTime], row.time);
    text(col[FieldDcAc], row.dcac);
    text(col[FieldValue], row.value);
    sqlite3_bind_double(s, col[FieldNval] + 2, row.nval);
    text(col[FieldUnit], row.unit);
    text(col[FieldAuto], row.autoText);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE)
        return d->failDb();
    ++d->runCount;
    return true;
}

std::int64_t LogTable::count() const
{
    // Returns -1 when no file is open, which differs from 0 rows.
    return d->db ? d->total() : -1;
}

bool LogTable::empty()
{
    if (!d->db)
        return d->fail(QStringLiteral("table is not open"));
    // Only the run's rows are deleted. The file's rows are hidden through baseVisible, and the
    // cursor is emptied.
    if (!d->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(kRunTable))))
        return false;
    d->runCount = 0;
    d->baseVisible = false;
    d->cursorPos = d->cursorEnd = 0;
    d->chunk.clear();
    return true;
}

bool LogTable::first()
{
    if (!d->db)
        return d->fail(QStringLiteral("table is not open"));
    d->cursorPos = 0;
    // Rows appended after this call are not visited until first() is called again. The first 512
    // rows are loaded now.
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
    // Loads the next chunk when the position moves past the end of the current one. With a chunk
    // of positions 0..511, reaching 512 reads 512..1023.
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
    // Returns empty at the end or outside the loaded chunk. An unknown name also sets lastError.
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
    // 17 significant digits give the same double back when the text is read.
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
    if (position < 0 || count <= 0)
        return true;
    // Reserves only as many rows as exist from position onwards.
    out.reserve(std::min<std::int64_t>(count, std::max<std::int64_t>(0, d->total() - position)));
    std::int64_t remaining = count;
    if (position < d->visibleBase()) {
        // Inside this branch visibleBase() equals baseCount. With 1000 file rows, position 990 and
        // count 20, this reads 10 file rows, and the run part then reads run rowids 1..10.
        const std::int64_t n = std::min(remaining, d->baseCount - position);
        sqlite3_stmt *s = d->baseContiguous ? d->readBase : d->readBaseOffset;
        // When rows are contiguous the position becomes a rowid. Otherwise it is an offset in
        // rowid order.
        sqlite3_bind_int64(s, 1, d->baseContiguous ? d->baseFirstRowid + position : position);
        sqlite3_bind_int64(s, 2, n);
        if (!d->readInto(s, out))
            return false;
        remaining -= n;
        position += n;
    }
    if (remaining > 0 && position - d->visibleBase() < d->runCount) {
        // Run rowid = position − visibleBase() + 1. After empty(), position 0 maps to run rowid 1.
        sqlite3_bind_int64(d->readRun, 1, position - d->visibleBase() + 1);
        sqlite3_bind_int64(d->readRun, 2, remaining);
        if (!d->readInto(d->readRun, out))
            return false;
    }
    return true;
}

bool LogTable::copyTo(const QString &path)
{
    if (!d->db)
        return d->fail(QStringLiteral("table is not open"));
    const QFileInfo info(path);
    const QString target = info.absoluteFilePath();
    const QString dir = info.absolutePath();
    const auto failFor = [this](const QString &message, const QString &file) {
        d->lastError = QStringLiteral("%1 (%2)").arg(message, file);
        return false;
    };

    // Replacing a table that another program holds open would pull the file
    // from under it; the engine's own lock test says whether one does.
    if (info.exists() && !sameFile(target, d->fileName)) {
        sqlite3 *probe = nullptr;
        bool busy = false;
        QString message;
        if (sqlite3_open_v2(QFile::encodeName(target).constData(), &probe, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            const int rc = sqlite3_exec(probe, "BEGIN EXCLUSIVE; ROLLBACK", nullptr, nullptr, nullptr);
            busy = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
            message = QString::fromUtf8(sqlite3_errmsg(probe));
        }
        sqlite3_close_v2(probe);
        if (busy)
            return failFor(message, target);
    }

    // The temporary file sits in the target's directory with a hidden name, so the rename stays on
    // one file system. It is kept after temp is destroyed so it can be renamed, and it is removed
    // by hand on failure.
    QTemporaryFile temp(dir + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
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
            // With a umask of 022, the mode is 0644.
            mode = 0666 & ~mask;
        }
        ::chmod(QFile::encodeName(tempPath).constData(), mode);
    }

    // ATTACH is refused inside a transaction. The run's transaction covers
    // only the temporary table, so ending it writes nothing to any file.
    if (d->inTransaction) {
        if (!d->exec("COMMIT")) {
            QFile::remove(tempPath);
            return false;
        }
        d->inTransaction = false;
    }

    QStringList defs, cols;
    for (int c = 0; c < d->columns.size(); ++c) {
        defs << (quoted(d->columns[c]) + QLatin1Char(' ') + d->columnTypes[c]).trimmed();
        cols << quoted(d->columns[c]);
    }
    const QString colList = cols.join(QLatin1String(", "));
    // The copy's table keeps the name of the file's log table.
    const QString destTable = QStringLiteral("dmm_copy.") + quoted(d->tableName);

    bool ok = true;
    QString error;
    // After the first failure the remaining statements are skipped, and error keeps the first
    // message.
    const auto run = [&](const QString &sql) {
        if (!ok)
            return;
        char *err = nullptr;
        if (sqlite3_exec(d->db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            error = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errmsg(d->db));
            ok = false;
        }
        sqlite3_free(err);
    };

    sqlite3_stmt *attach = nullptr;
    // The path is bound rather than written into the SQL, so it needs no quoting. DETACH runs only
    // if the attach succeeded.
    if (sqlite3_prepare_v2(d->db, "ATTACH ?1 AS dmm_copy", -1, &attach, nullptr) == SQLITE_OK) {
        const QByteArray p = QFile::encodeName(tempPath);
        sqlite3_bind_text(attach, 1, p.constData(), p.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(attach) != SQLITE_DONE) {
            error = QString::fromUtf8(sqlite3_errmsg(d->db));
            ok = false;
        }
    } else {
        error = QString::fromUtf8(sqlite3_errmsg(d->db));
        ok = false;
    }
    sqlite3_finalize(attach);
    const bool attached = ok;

    // The copy is a fresh file that is thrown away on failure: it needs no
    // rollback journal, only a sync at the end before it takes the name.
    run(QStringLiteral("PRAGMA dmm_copy.journal_mode=OFF"));
    run(QStringLiteral("PRAGMA dmm_copy.synchronous=FULL"));
    run(QStringLiteral("BEGIN"));
    run(QStringLiteral("CREATE TABLE %1(%2)").arg(destTable, defs.join(QLatin1String(", "))));
    // File rows first, then run rows, each in rowid order. Rowids are not copied, so the new table
    // numbers the rows again in that order.
    if (d->baseVisible)
        run(QStringLiteral("INSERT INTO %1(%2) SELECT %2 FROM main.%3 ORDER BY rowid")
                .arg(destTable, colList, quoted(d->tableName)));
    run(QStringLiteral("INSERT INTO %1(%2) SELECT %2 FROM %3 ORDER BY rowid")
            .arg(destTable, colList, QLatin1String(kRunTable)));
    // The index is named after the table with "_No" added, so table log gives "log_No". It covers
    // the No column.
    run(QStringLiteral("CREATE INDEX dmm_copy.%1 ON %2(%3)")
            .arg(quoted(d->tableName + QStringLiteral("_No")), quoted(d->tableName),
                 quoted(d->columns[d->fieldColumn[FieldNo]])));
    run(QStringLiteral("COMMIT"));
    // Undoes the copy's own BEGIN when a statement inside it failed.
    if (!ok && sqlite3_get_autocommit(d->db) == 0)
        sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (attached)
        sqlite3_exec(d->db, "DETACH dmm_copy", nullptr, nullptr, nullptr);

    // Opens the run's transaction again, whether or not the copy succeeded.
    if (!d->inTransaction && sqlite3_exec(d->db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
        d->inTransaction = true;

    if (!ok) {
        QFile::remove(tempPath);
        return failFor(error, target);
    }
    // The rename replaces the target in one step. Syncing the directory afterwards makes the new
    // name durable.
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
    // The file is created here, so the connection below opens it without a CREATE flag.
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

    sqlite3 *db = nullptr;
    QString message;
    if (sqlite3_open_v2(encoded.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        message = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    // A failed close is reported only when no earlier error was recorded.
    if (sqlite3_close(db) != SQLITE_OK && message.isEmpty())
        message = QString::fromUtf8(sqlite3_errmsg(db));
    if (!message.isEmpty()) {
        ::unlink(encoded.constData());
        return failWith(message);
    }
    return true;
}
