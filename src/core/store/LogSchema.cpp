#include "store/LogSchema.h"

#include "store/Sql.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>

namespace {

// The names are those a new table gets.
const std::array<const char *, FieldCount> kFieldNames = {"No", "Time", "DC/AC", "Value", "Nval", "Unit", "AUTO"};
// Declared types of a new table in LogField order: INTEGER and REAL for the two numbers, TEXT for
// the five texts, as fieldHolds requires.
const std::array<const char *, FieldCount> kFieldTypes = {"INTEGER", "TEXT", "TEXT", "TEXT", "REAL", "TEXT", "TEXT"};

// Name of the table in a file this program creates.
const char kNewTableName[] = "log";

// A declared type as the engine's grammar writes one: words, then at most
// two signed numbers in parentheses. Nothing else may come from a file into
// a statement, so no quote, semicolon, comment or second statement can.
bool isPlainTypeName(const QString &type)
{
    // Matches whole strings only: optional words separated by whitespace, then an optional
    // parenthesised number or pair of numbers; the empty string matches too. "VARCHAR(20)" and
    // "DOUBLE PRECISION" pass, while "TEXT; DROP" fails on the semicolon.
    static const QRegularExpression grammar(QStringLiteral(
        "^(?:[A-Za-z_][A-Za-z0-9_]*(?:\\s+[A-Za-z_][A-Za-z0-9_]*)*"
        "(?:\\s*\\(\\s*[+-]?[0-9]+(?:\\.[0-9]*)?\\s*(?:,\\s*[+-]?[0-9]+(?:\\.[0-9]*)?\\s*)?\\))?)?$"));
    return grammar.match(type).hasMatch();
}

enum class Affinity { Integer, Text, Blob, Real, Numeric };

// The engine's rules for the affinity of a declared type, in their order.
Affinity affinityOf(const QString &type)
{
    // The order matters because a type can meet several rules: "FLOATING POINT" contains "INT" and
    // so is Integer, not Real, and an empty type is Blob.
    const QString t = type.toUpper();
    if (t.contains(QLatin1String("INT")))
        return Affinity::Integer;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (t.isEmpty() || t.contains(QLatin1String("BLOB")))
        return Affinity::Blob;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return Affinity::Real;
    return Affinity::Numeric;
}

// A text field in a column of numeric affinity would come back changed
// ("0.120" as 0.12, "-0" as 0); the numbers hold in anything but text.
bool fieldHolds(int field, Affinity affinity)
{
    if (field == FieldNo || field == FieldNval)
        return affinity != Affinity::Text;
    return affinity == Affinity::Text || affinity == Affinity::Blob;
}

// The file's declared types go into the copy's structure, so each must be a
// plain type name, and each log field's must keep what the log writes.
bool checkTypes(LogSchema &schema, QString *error)
{
    for (int c = 0; c < schema.columns.size(); ++c) {
        if (!isPlainTypeName(schema.columnTypes[c])) {
            *error = QStringLiteral("not a log table: column %1 of table %2 has a type that is no type name")
                         .arg(Sql::quoted(schema.columns[c]), Sql::quoted(schema.tableName));
            return false;
        }
    }
    for (int f = 0; f < FieldCount; ++f) {
        const int c = schema.fieldColumn[f];
        if (!fieldHolds(f, affinityOf(schema.columnTypes[c]))) {
            *error = QStringLiteral("not a log table: column %1 of type %2 cannot hold the field %3")
                         .arg(Sql::quoted(schema.columns[c]), schema.columnTypes[c], QLatin1String(kFieldNames[f]));
            return false;
        }
    }
    // The first of the engine's three rowid names that no column uses, compared
    // case-insensitively, becomes rowidName; a table that declares all three is refused.
    for (const char *name : {"rowid", "_rowid_", "oid"}) {
        if (!schema.columns.contains(QLatin1String(name), Qt::CaseInsensitive)) {
            schema.rowidName = QLatin1String(name);
            return true;
        }
    }
    *error = QStringLiteral("not a log table: its columns hide the row order of table %1").arg(Sql::quoted(schema.tableName));
    return false;
}

} // namespace

// A linear, case-insensitive match against kFieldNames: "dc/ac" gives FieldDcAc, "Amps" gives -1.
int logFieldOf(const QString &name)
{
    for (int i = 0; i < FieldCount; ++i)
        if (name.compare(QLatin1String(kFieldNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool LogSchema::find(sqlite3 *db, LogSchema *schema, QString *error)
{
    const auto failDb = [&] {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    };
    sqlite3_stmt *tables = nullptr;
    // The backslash escape keeps the underscore literal, so only names starting with "sqlite_" are
    // skipped, not every name with any character in that place.
    if (sqlite3_prepare_v2(db,
            "SELECT name FROM main.sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
            "ORDER BY rowid",
            -1, &tables, nullptr) != SQLITE_OK)
        return failDb();
    QStringList names;
    int rc;
    while ((rc = sqlite3_step(tables)) == SQLITE_ROW)
        names << Sql::columnText(tables, 0);
    sqlite3_finalize(tables);
    if (rc != SQLITE_DONE)
        return failDb();
    if (names.isEmpty()) {
        *error = QStringLiteral("no such table: the file holds no table");
        return false;
    }

    // Only the first failing table's missing field is reported, but every table is tried before
    // giving up.
    QString firstMissing;
    for (const QString &name : names) {
        sqlite3_stmt *info = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?1, 'main')", -1, &info, nullptr) != SQLITE_OK)
            return failDb();
        const QByteArray nameUtf8 = name.toUtf8();
        // The table name is bound, never spliced into the SQL, and SQLITE_TRANSIENT has the engine
        // copy it.
        sqlite3_bind_text(info, 1, nameUtf8.constData(), nameUtf8.size(), SQLITE_TRANSIENT);
        QStringList cols, types;
        while ((rc = sqlite3_step(info)) == SQLITE_ROW) {
            cols << Sql::columnText(info, 0);
            types << Sql::columnText(info, 1);
        }
        sqlite3_finalize(info);
        if (rc != SQLITE_DONE)
            return failDb();

        std::array<int, FieldCount> found;
        found.fill(-1);
        for (int c = 0; c < cols.size(); ++c) {
            const int f = logFieldOf(cols[c]);
            // Duplicates keep the first column: with "Value" and "VALUE" both present, the earlier
            // one maps to FieldValue.
            if (f >= 0 && found[f] < 0)
                found[f] = c;
        }
        const auto missing = std::find(found.begin(), found.end(), -1);
        if (missing == found.end()) {
            schema->tableName = name;
            schema->columns = cols;
            schema->columnTypes = types;
            schema->fieldColumn = found;
            // The first table holding every field decides: if its types then fail, later tables
            // are not tried.
            return checkTypes(*schema, error);
        }
        if (firstMissing.isEmpty())
            firstMissing = QStringLiteral("no such column: %1 in table %2")
                               .arg(QLatin1String(kFieldNames[missing - found.begin()]), name);
    }
    *error = firstMissing;
    return false;
}

LogSchema LogSchema::newTable()
{
    LogSchema schema;
    schema.tableName = QLatin1String(kNewTableName);
    for (int f = 0; f < FieldCount; ++f) {
        schema.columns << QLatin1String(kFieldNames[f]);
        schema.columnTypes << QLatin1String(kFieldTypes[f]);
        schema.fieldColumn[f] = f;
    }
    // rowid is free here because none of the new table's columns uses a rowid name.
    schema.rowidName = QStringLiteral("rowid");
    return schema;
}

QString LogSchema::columnDefinitions() const
{
    QStringList defs;
    for (int c = 0; c < columns.size(); ++c)
        defs << (Sql::quoted(columns[c]) + QLatin1Char(' ') + columnTypes[c]).trimmed();
    return defs.join(QLatin1String(", "));
}

QString LogSchema::columnList() const
{
    QStringList cols;
    for (const QString &column : columns)
        cols << Sql::quoted(column);
    return cols.join(QLatin1String(", "));
}

QString LogSchema::fieldColumnList(int count) const
{
    QStringList fields;
    // count defaults to all seven; a smaller count takes a prefix in LogField order, as LogTable
    // asks for the first six to leave out AUTO.
    for (int f = 0; f < count; ++f)
        fields << Sql::quoted(columns[fieldColumn[f]]);
    return fields.join(QLatin1String(", "));
}
