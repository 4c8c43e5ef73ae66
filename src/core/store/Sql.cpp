/*
 * Thin helpers over the SQLite C API that quote identifiers, read text columns, and turn engine
 * failures into QString messages for callers to add their file name to.
 */
#include "store/Sql.h"

#include <sqlite3.h>

namespace Sql {

QString quoted(const QString &identifier)
{
    QString s = identifier;
    // For example a"b becomes "a""b".
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString columnText(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    // The length comes from sqlite3_column_bytes, so the text is not cut at an embedded zero byte;
    // a SQL null reads as an empty string.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)) : QString();
}

bool exec(sqlite3 *db, const char *sql, QString *message)
{
    char *err = nullptr;
    // The error text from sqlite3_exec is preferred; the connection's last message is used only
    // when none was given, and sqlite3_free accepts null.
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK)
        return true;
    *message = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_free(err);
    return false;
}

bool prepare(sqlite3 *db, const QString &sql, sqlite3_stmt **stmt, QString *message)
{
    // SQLITE_PREPARE_PERSISTENT tells the engine the statement will be kept and reused for a long
    // time.
    if (sqlite3_prepare_v3(db, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) == SQLITE_OK)
        return true;
    *message = QString::fromUtf8(sqlite3_errmsg(db));
    return false;
}

} // namespace Sql
