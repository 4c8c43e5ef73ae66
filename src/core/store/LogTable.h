#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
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
// record's fields. Every failing operation returns false and leaves a message
// naming the cause and the file in lastError(); callers hand it to the general
// error report.
//
// The table file is only ever read, and held for this process alone for as
// long as it is open: no other program, a second dmmlink included, can open
// it meanwhile, whatever else this process opens and closes.
//
// The rows of the run never go into the table file. They go to a run file of
// their own (RunFiles::directory(), SQLite in WAL mode), committed in batches
// by flush(), so that a crash leaves them for the next start to offer; a
// normal close() deletes it, so the rows are discarded unless saved. The run
// file is made when the first batch is committed. Rows not yet committed,
// and every row once the run file failed, stay in memory: the count, the
// reads, the cursor and the copy always cover exactly the rows appended.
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
    // Opens the rows a run left in its run file (see RunFiles), read only,
    // holding the file so no other program takes it meanwhile. close()
    // leaves such a file in place.
    bool openRun(const QString &runFile);
    void close();                      // discards the rows of this run
    bool isOpen() const;
    QString fileName() const;          // the resolved path of the open table (or run file)
    QString lastError() const;

    // Append a row: set fields by name (any case), then post it.
    bool append();
    bool setField(const QString &name, const QVariant &value);
    bool post();
    // The whole row in one call, for the log's hot path.
    bool appendRow(const LogRow &row);
    bool appendRow(const LogRowView &row);

    // Commits the rows appended since the last flush to the run file. False
    // when the run file refused them: the rows stay readable from memory,
    // lastError() names the cause and the place, and no row is taken any
    // more until the table is emptied or opened again.
    bool flush();
    // The program ends without its normal close (a signal): commits the
    // rows not yet committed and makes close() leave the run file for the
    // next start, when any row of the run is unsaved. False, with the reason
    // in lastError(), when the rows could not be committed.
    bool keepRunFile();
    // Enough rows, or rows old enough, wait to be committed.
    bool flushDue() const;
    bool storeFailed() const;
    // A message to show once: the run file could not be made, so the run's
    // rows are kept in a temporary store that does not outlive a crash.
    // Empty when there is nothing to say; reading it clears it.
    QString takeNotice();
    // The run file of the rows of this run; empty before the first flush.
    QString runFileName() const;
    // What the run file records beside its rows ("table", "started",
    // "updated": ISO date and time); for a table opened with openRun().
    QString runRecord(const QString &key) const;

    std::int64_t count() const;        // rows in the table (-1 on error)
    // Rows of this run: those logged since the table was opened or emptied.
    std::int64_t runRows() const;
    // Rows of this run logged since the last save (markSaved); they are what
    // opening another table or closing the program would discard.
    std::int64_t unsavedRows() const;
    // A save wrote the first `runRows` rows of this run.
    void markSaved(std::int64_t runRows);
    bool empty();                      // deletes every row (for this run)
    // Changes whenever the rows change other than by an append: an open, a
    // close, the table emptied.
    std::uint64_t generation() const;

    // The rows of the table file as opened (none once the table was
    // emptied), for a reader of their own on another thread (LogFileReader):
    // the file is held for this process and never written, so it stays as
    // it was for as long as the table is open. The rows of the run that
    // follow them are not among these.
    struct FileRows
    {
        QString path;
        QString query;          // No, Time, DC/AC, Value, Nval, Unit, in table order
        std::int64_t rows = 0;
    };
    FileRows fileRows() const;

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

    // False, with the reason in lastError(), for a path the save commands
    // must not replace: this table's own file (whatever name reaches it), the
    // run file, or a table another program holds open.
    bool checkSaveTarget(const QString &path);

    // Writes a new table file at `path` with the structure and every row
    // visible in this run, replacing a file of that name only once the copy
    // is complete. Creates an index over "No" on the copy.
    bool copyTo(const QString &path);

    // Deletes the copies in `dir` that .db saves of this program left when
    // they were killed; copyTo does so for its own folder. Another
    // program's files, and the copy of a save still running, stay.
    static void removeCopyLeftovers(const QString &dir);

    // Makes an empty log table file at `path`; refuses an existing file.
    static bool createFile(const QString &path, QString *error);

    // For tests: caps the run file at this many pages, so that a full disk
    // can be had on demand. Applies to run files made from now on.
    void limitRunFilePages(int pages);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
