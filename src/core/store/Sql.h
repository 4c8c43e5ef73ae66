#pragma once

#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// The few steps every part of the store takes with the engine. Failures
// come back as the engine's message, for the caller to name its file.
namespace Sql {

// An identifier in double quotes, any quote in it doubled.
QString quoted(const QString &identifier);

// A text column of the current row; a null as an empty string.
QString columnText(sqlite3_stmt *stmt, int column);

// Runs `sql` to its end; false with the engine's message in *message.
bool exec(sqlite3 *db, const char *sql, QString *message);

// Prepares a statement kept for the life of the connection; false with the
// engine's message in *message.
bool prepare(sqlite3 *db, const QString &sql, sqlite3_stmt **stmt, QString *message);

} // namespace Sql
