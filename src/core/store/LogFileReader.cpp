/*
 * Streams a table file's rows to a callback through a private connection opened as an immutable
 * read-only URI, each row a view over the statement's current column texts. A zero expected count
 * returns Done without opening the file, and open or prepare failures close the connection and
 * fail with the path. After the loop, an engine error or a row count other than the expected one
 * turns Done into Failed, while Stopped is returned as is.
 */
#include "store/LogFileReader.h"

#include <QFile>

#include <sqlite3.h>

namespace LogFileReader {

namespace {

// Sized by the column's byte count rather than a terminator, and a NULL column gives an empty
// view. The view is valid only until the next step.
std::string_view columnView(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return text ? std::string_view(text, std::size_t(sqlite3_column_bytes(stmt, column))) : std::string_view();
}

} // namespace

Result read(const LogTable::FileRows &source, const std::function<bool(const LogRowView &)> &row, QString *error)
{
    const auto fail = [&](const QString &message) {
        if (error)
            *error = QStringLiteral("%1 (%2)").arg(message, source.path);
        return Result::Failed;
    };
    if (source.rows == 0)
        return Result::Done;

    // A URI, so the path's bytes are escaped and cannot add parameters.
    const QByteArray uri = QByteArrayLiteral("file:") + QFile::encodeName(source.path).toPercentEncoding("/")
        + QByteArrayLiteral("?mode=ro&immutable=1");
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close_v2(db);
        return fail(message);
    }
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, source.query.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close_v2(db);
        return fail(message);
    }

    Result result = Result::Done;
    std::int64_t rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // One row beyond the expected count is enough: rows then differs from source.rows and the
        // check below fails.
        if (++rows > source.rows)
            break;
        // AUTO is left empty, so the query needs only six columns, No through Unit in field order.
        const LogRowView view{static_cast<std::int32_t>(sqlite3_column_int64(stmt, 0)),
                              columnView(stmt, 1),
                              columnView(stmt, 2),
                              columnView(stmt, 3),
                              sqlite3_column_double(stmt, 4),
                              columnView(stmt, 5),
                              std::string_view()};
        if (!row(view)) {
            result = Result::Stopped;
            break;
        }
    }
    QString message;
    if (result == Result::Done) {
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            message = QString::fromUtf8(sqlite3_errmsg(db));
        else if (rows != source.rows)
            message = QStringLiteral("the file does not hold the rows it held when it was opened");
    }
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return message.isEmpty() ? result : fail(message);
}

} // namespace LogFileReader
