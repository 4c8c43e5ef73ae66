#pragma once

#include "store/LogRows.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Where the rows of a run are kept: committed ones in a store attached to
// the table's connection as the schema "run" (rowids 1..stored()), the rest
// pending in memory. The store is a run file (RunFiles, WAL mode), or where
// none can be made a temporary database of the engine's that no crash
// outlives. A failing operation returns false and leaves the engine's
// message, without a file name, in message(); place() names the store.
class RunStore
{
public:
    enum class Kind { None, File, Temporary };

    RunStore() = default;
    RunStore(const RunStore &) = delete;
    RunStore &operator=(const RunStore &) = delete;

    // Attaches the run file an earlier run left, for its rows only. It is
    // this program's own kind of file, but its rows table is checked, not
    // trusted; it is never deleted from here.
    bool open(sqlite3 *db, const QString &path);
    // Made with the first batch: a run file that records `tableFile`, or a
    // temporary store with a notice to show once. message() keeps the
    // failure of a run file the temporary store stands in for.
    bool start(sqlite3 *db, const QString &tableFile);

    // A row of the run, pending until the next commit.
    void add(const LogRowView &row)
    {
        if (m_pending.empty())
            m_oldestPending = std::chrono::steady_clock::now();
        m_pending.push(row);
    }
    // Commits the pending rows in one transaction: every one of them, or,
    // with the transaction rolled back, none, and all stay pending.
    bool commit();
    // Enough rows, or rows old enough, wait to be committed.
    bool commitDue() const;
    // Reads `count` committed rows from `first` (0-based) into `out`.
    bool read(std::int64_t first, std::int64_t count, std::vector<LogRow> &out);

    // Every row of the run goes, and the store with them: a new one is made
    // by the next batch, as deleting rows would need room on a disk that
    // may just have run full. A run file this store made is deleted.
    void discard();
    // The connection is about to close: its statements go.
    void finalize();
    // The connection has closed: no store any more, no rows. A run file
    // this store made is deleted unless `keepFile`.
    void release(bool keepFile);

    Kind kind() const { return m_kind; }
    // The run file; empty for a temporary store or none.
    QString path() const { return m_path; }
    // The store for a message: the run file, or the temporary folder.
    QString place() const;
    std::int64_t stored() const { return m_stored; }
    const PendingRows &pending() const { return m_pending; }
    std::int64_t rows() const { return m_stored + std::int64_t(m_pending.size()); }
    // What the store records beside its rows; empty when there is no store.
    QString record(const QString &key) const;
    QString message() const { return m_message; }
    QString takeNotice() { return std::exchange(m_notice, QString()); }
    // Caps run files made from now on at this many pages (tests).
    void setPageLimit(int pages) { m_pageLimit = pages; }

private:
    bool attach(const QString &path, bool create);
    bool prepareStatements();
    void finalizeStatements();
    void detach();
    bool writeRecords(std::initializer_list<std::pair<const char *, QString>> records);
    bool insertPending();
    bool exec(const char *sql);
    bool exec(const QString &sql) { return exec(sql.toUtf8().constData()); }
    bool failDb();

    sqlite3 *m_db = nullptr;
    Kind m_kind = Kind::None;
    bool m_madeHere = false;         // a run file of this run, not an earlier one's
    QString m_path;
    std::int64_t m_stored = 0;
    PendingRows m_pending;
    std::chrono::steady_clock::time_point m_oldestPending;
    QString m_message;
    QString m_notice;
    int m_pageLimit = 0;

    sqlite3_stmt *m_insert = nullptr;
    sqlite3_stmt *m_read = nullptr;
    sqlite3_stmt *m_writeRecord = nullptr;
};
