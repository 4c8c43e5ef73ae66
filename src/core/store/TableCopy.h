#pragma once

#include <QString>

#include <cstdint>
#include <functional>

struct sqlite3;
class PendingRows;
struct LogSchema;

// The table files this program writes: the copy a .db save makes of the
// log, and a new empty table. Each is written whole under a name of its
// own, or not at all; a failure leaves the reason and the file at fault in
// *error.
namespace TableCopy {

// What a copy is made of, in this order: the table file's rows, the rows
// the run store committed, then those still pending.
struct Source
{
    sqlite3 *db = nullptr;               // "main" is the table file, "run" the run store
    const LogSchema *schema = nullptr;   // the table file's structure, which the copy takes
    bool tableRows = false;              // the table file's rows are part of the log
    std::int64_t storedRows = 0;         // rowids 1..storedRows of run.rows
    const PendingRows *pending = nullptr;
    // Which file a damaged page came from; asked only when one did.
    std::function<QString()> damagedFile;
};

// False, with the reason in *error, for a path the save commands must not
// replace: `tableFile` or `runFile` whatever name reaches them (either may
// be empty), or a table another program holds open.
bool checkTarget(const QString &path, const QString &tableFile, const QString &runFile, QString *error);

// Writes a new table file at `path` with the source's structure and rows,
// replacing a file of that name only once the copy is complete. Creates an
// index over "No" on the copy. The target is not checked here.
bool copy(const Source &source, const QString &path, QString *error);

// Deletes the copies in `dir` that .db saves of this program left when
// they were killed. Another program's files, and the copy of a save still
// running, stay.
void removeLeftovers(const QString &dir);

// Makes an empty log table file at `path`; refuses an existing file.
bool createEmpty(const QString &path, QString *error);

} // namespace TableCopy
