#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One row of the log as the table holds it.
struct LogRow
{
    std::int32_t no = 0;
    QString time;       // time of day, "HH:MM:SS"
    QString dcac;
    QString value;
    double nval = 0.0;
    QString unit;       // symbol-font characters, as stored
    QString autoText;
};

// The same row as borrowed UTF-8 texts, for the log's hot path: nothing is
// copied before the engine takes the values.
struct LogRowView
{
    std::int32_t no = 0;
    std::string_view time;
    std::string_view dcac;
    std::string_view value;
    double nval = 0.0;
    std::string_view unit;
    std::string_view autoText;
};

// The log table over SQLite 3. A table file holds one table with the log
// record's fields. It is opened exclusively and with cached updates that are
// never committed: appended rows are visible to every reader in this
// process, and closing (or a crash) leaves the file as it was opened. Every failing operation returns false and leaves the engine's
// message in lastError(); callers hand it to the general error report.
//
// The rows of the run live in a temporary table of the same connection, and
// the table file itself is never written (it is only read and held locked),
// so neither a crash nor a full disk can leave it changed or half-written.
// Emptying hides the file's rows for the rest of the run.
class LogTable
{
public:
    LogTable();
    ~LogTable();
    LogTable(const LogTable &) = delete;
    LogTable &operator=(const LogTable &) = delete;

    // A bare name ("Bremladb") means <name>.db in the working directory; a
    // name with a directory or an extension is used as given.
    static QString resolveFileName(const QString &name);

    bool open(const QString &name);
    void close();                      // discards the rows of this run
    bool isOpen() const;
    QString fileName() const;          // the resolved path of the open table
    QString lastError() const;

    // Append a row: set fields by name (any case), then post it.
    bool append();
    bool setField(const QString &name, const QVariant &value);
    bool post();
    // The whole row in one call, for the log's hot path.
    bool appendRow(const LogRow &row);
    bool appendRow(const LogRowView &row);

    std::int64_t count() const;        // rows in the table (-1 on error)
    bool empty();                      // deletes every row (for this run)

    // Row cursor in table order, for the export and the report. first()
    // takes a snapshot of the row count: rows appended while the cursor
    // walks are not visited, so an export always ends.
    bool first();
    bool next();
    bool eof() const;
    QString fieldText(const QString &name) const; // time reads as "HH:MM:SS"

    // Random access by position (0-based, table order) for the grid model:
    // reads up to `count` rows from `position` into `out`.
    bool readRows(std::int64_t position, int count, std::vector<LogRow> &out) const;

    // Writes a new table file at `path` with the structure and every row
    // visible in this run, replacing a file of that name only once the copy
    // is complete. Creates an index over "No" on the copy.
    bool copyTo(const QString &path);

    // Makes an empty log table file at `path`; refuses an existing file.
    static bool createFile(const QString &path, QString *error);

private:
    struct Impl;
    Impl *d;
};
