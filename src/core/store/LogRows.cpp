/*
 * Converts log rows between the engine and the program's row forms: bindRow puts a borrowed view
 * into parameters, fetchRows builds owning LogRows from result columns taken by LogField index,
 * and toRow copies a view's UTF-8 texts into QStrings.
 */
#include "store/LogRows.h"

#include "store/LogSchema.h"
#include "store/Sql.h"

#include <sqlite3.h>

void bindRow(sqlite3_stmt *s, int first, const LogRowView &row)
{
    const auto text = [s](int parameter, std::string_view t) {
        // SQLITE_STATIC lets the engine keep the pointer, hence the caller's lifetime rule.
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

bool fetchRows(sqlite3_stmt *stmt, std::vector<LogRow> &out)
{
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        LogRow row;
        row.no = static_cast<std::int32_t>(sqlite3_column_int64(stmt, FieldNo));
        row.time = Sql::columnText(stmt, FieldTime);
        row.dcac = Sql::columnText(stmt, FieldDcAc);
        row.value = Sql::columnText(stmt, FieldValue);
        row.nval = sqlite3_column_double(stmt, FieldNval);
        row.unit = Sql::columnText(stmt, FieldUnit);
        row.autoText = Sql::columnText(stmt, FieldAuto);
        out.push_back(std::move(row));
    }
    // Reset on failure too, so the statement is ready to bind again either way.
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE;
}

LogRow toRow(const LogRowView &v)
{
    const auto text = [](std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); };
    return LogRow{v.no, text(v.time), text(v.dcac), text(v.value), v.nval, text(v.unit), text(v.autoText)};
}
