#include "store/LogTable.h"

#include "store/LogLock.h"
#include "store/LogRows.h"
#include "store/LogSchema.h"
#include "store/RunFiles.h"
#include "store/RunStore.h"
#include "store/Sql.h"
#include "store/TableCopy.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTime>

#include <sqlite3.h>

#include <algorithm>
#include <array>

namespace {

// The table file is only read: a small cache serves the grid's windows.
const char kTableCache[] = "PRAGMA main.cache_size=-512";

// Rows the cursor reads ahead at once.
constexpr int kCursorChunk = 512;

} // namespace

struct LogTable::Impl
{
    sqlite3 *db = nullptr;
    QString fileName;
    QString lastError;

    // A run file opened for its rows only: no table file behind it.
    bool runOnly = false;

    LogSchema schema;

    // The file's rows as opened. Their rowids never change during the run;
    // when they run without gaps a position maps straight to a rowid.
    std::int64_t baseCount = 0;
    std::int64_t baseFirstRowid = 0;
    bool baseContiguous = true;
    bool baseVisible = true;         // false once the table was emptied

    // The run's rows follow the file's.
    RunStore run;
    std::int64_t savedRunRows = 0;   // of the run's rows, those a save wrote
    bool keepRun = false;            // close() leaves the run file
    bool storeFailed = false;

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

    std::uint64_t generation = 0;

    bool fail(const QString &message)
    {
        lastError = fileName.isEmpty() ? message : QStringLiteral("%1 (%2)").arg(message, fileName);
        return false;
    }
    bool failDb() { return fail(QString::fromUtf8(sqlite3_errmsg(db))); }
    // A failure of the run store, named by the store.
    bool failRun()
    {
        lastError = QStringLiteral("%1 (%2)").arg(run.message(), run.place());
        return false;
    }

    bool exec(const char *sql)
    {
        QString message;
        return Sql::exec(db, sql, &message) || fail(message);
    }

    bool prepare(const QString &sql, sqlite3_stmt **stmt)
    {
        QString message;
        return Sql::prepare(db, sql, stmt, &message) || fail(message);
    }

    std::int64_t visibleBase() const { return baseVisible ? baseCount : 0; }
    std::int64_t total() const { return visibleBase() + run.rows(); }

    void finalize()
    {
        run.finalize();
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

    QString damagedSource() const;
};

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
    if (runOnly || (!checks("main") && baseVisible) || run.kind() != RunStore::Kind::File || checks("run"))
        return runOnly ? run.path() : fileName;
    return run.path();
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
        QString error;
        ok = LogSchema::find(d->db, &d->schema, &error) || d->fail(error);
        if (ok) {
            sqlite3_stmt *stats = nullptr;
            ok = d->prepare(QStringLiteral("SELECT count(*), min(%1), max(%1) FROM main.%2")
                                .arg(d->schema.rowidName, Sql::quoted(d->schema.tableName)),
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
        const QString selectList = d->schema.fieldColumnList();
        const QString table = QStringLiteral("main.") + Sql::quoted(d->schema.tableName);
        ok = d->exec(kTableCache)
            && d->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 >= ?1 ORDER BY %3 LIMIT ?2")
                              .arg(selectList, table, d->schema.rowidName),
                          &d->readBase)
            && d->prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 LIMIT ?2 OFFSET ?1")
                              .arg(selectList, table, d->schema.rowidName),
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
        && d->exec("PRAGMA locking_mode=EXCLUSIVE") && (d->run.open(d->db, d->fileName) || d->fail(d->run.message()));
    if (ok) {
        // The rows' own structure, for the copy.
        d->schema = LogSchema::newTable();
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
        if (d->keepRun && !d->run.pending().empty())
            flush();
        d->finalize();
        sqlite3_close_v2(d->db);
        d->db = nullptr;
    }
    // A normal end: the run's rows are discarded, as the log always was.
    d->run.release(d->keepRun);
    d->fileName.clear();
    d->schema = LogSchema();
    d->baseCount = 0;
    d->baseVisible = true;
    d->runOnly = false;
    d->savedRunRows = 0;
    d->keepRun = false;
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
    const int f = logFieldOf(name);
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
    d->run.add(row);
    return true;
}

bool LogTable::flush()
{
    if (!d->db)
        return d->fail(QStringLiteral("table is not open"));
    if (d->storeFailed)
        return false;
    if (d->run.pending().empty())
        return true;
    if (d->run.kind() == RunStore::Kind::None) {
        const bool started = d->run.start(d->db, d->fileName);
        if (!started) {
            d->storeFailed = true;
            return d->failRun();
        }
        // A temporary store stands in: lastError names the run file that
        // could not be made.
        if (!d->run.message().isEmpty())
            d->fail(d->run.message());
    }
    if (!d->run.commit()) {
        d->storeFailed = true;
        return d->failRun();
    }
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
    return d->run.commitDue();
}

bool LogTable::storeFailed() const
{
    return d->storeFailed;
}

QString LogTable::takeNotice()
{
    return d->run.takeNotice();
}

QString LogTable::runFileName() const
{
    return d->run.path();
}

QString LogTable::runRecord(const QString &key) const
{
    return d->db ? d->run.record(key) : QString();
}

std::int64_t LogTable::count() const
{
    return d->db ? d->total() : -1;
}

std::int64_t LogTable::runRows() const
{
    return d->db ? d->run.rows() : 0;
}

std::int64_t LogTable::unsavedRows() const
{
    // The rows of an earlier run are offered at start-up, never discarded here.
    if (!d->db || d->runOnly)
        return 0;
    return std::max<std::int64_t>(0, d->run.rows() - d->savedRunRows);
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
    d->run.discard();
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
                     .arg(d->schema.fieldColumnList(FieldAuto), Sql::quoted(d->schema.tableName), d->schema.rowidName);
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
    switch (logFieldOf(name)) {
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
        if (!fetchRows(s, out))
            return d->failDb();
        if (std::int64_t(out.size()) != n)
            return d->fail(QStringLiteral("the table holds fewer rows than it did when opened"));
        position += n;
    }
    const std::int64_t storedEnd = d->visibleBase() + d->run.stored();
    if (position < end && position < storedEnd) {
        const std::int64_t n = std::min(end, storedEnd) - position;
        const std::size_t before = out.size();
        // These rows come from the run file: its name goes with the error.
        if (!d->run.read(position - d->visibleBase(), n, out))
            return d->failRun();
        if (std::int64_t(out.size() - before) != n)
            return d->fail(QStringLiteral("the run file holds fewer rows than were committed"));
        position += n;
    }
    for (; position < end; ++position)
        out.push_back(toRow(d->run.pending().at(std::size_t(position - storedEnd))));
    return true;
}

bool LogTable::checkSaveTarget(const QString &path)
{
    return TableCopy::checkTarget(path, d->db ? d->fileName : QString(), d->db ? d->run.path() : QString(),
                                  &d->lastError);
}

bool LogTable::copyTo(const QString &path)
{
    if (!d->db)
        return d->fail(QStringLiteral("table is not open"));
    if (!checkSaveTarget(path))
        return false;
    TableCopy::Source source;
    source.db = d->db;
    source.schema = &d->schema;
    source.tableRows = d->visibleBase() > 0;
    source.storedRows = d->run.stored();
    source.pending = &d->run.pending();
    source.damagedFile = [this] { return d->damagedSource(); };
    return TableCopy::copy(source, path, &d->lastError);
}

void LogTable::removeCopyLeftovers(const QString &dir)
{
    TableCopy::removeLeftovers(dir);
}

bool LogTable::createFile(const QString &path, QString *error)
{
    return TableCopy::createEmpty(path, error);
}

void LogTable::limitRunFilePages(int pages)
{
    d->run.setPageLimit(pages);
}
