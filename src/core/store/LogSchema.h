#pragma once

#include <QString>
#include <QStringList>

#include <array>

struct sqlite3;

// The log record's fields, in the order of LogRow.
enum LogField { FieldNo, FieldTime, FieldDcAc, FieldValue, FieldNval, FieldUnit, FieldAuto, FieldCount };

// The field a column name stands for, in any case as the engine matches
// names; -1 for none.
int logFieldOf(const QString &name);

// Where the log's fields are in a table file. Everything here that goes
// into a statement was checked when it was read from the file: names are
// quoted on the way, and each declared type is a plain type name.
struct LogSchema
{
    QString tableName;               // the log table inside the file
    QStringList columns;             // every column of it, in declared order
    QStringList columnTypes;         // checked plain type names
    std::array<int, FieldCount> fieldColumn{}; // column index of each log field
    QString rowidName;               // a name of the row id no column shadows

    // Picks the first table of the connection's main file that has every
    // log field, and checks that its types keep what the log writes. False,
    // with the reason in *error, when the file holds no such table.
    static bool find(sqlite3 *db, LogSchema *schema, QString *error);

    // The structure of a table this program makes; a run file's rows have
    // it too.
    static LogSchema newTable();

    // Every column with its declared type, for CREATE TABLE.
    QString columnDefinitions() const;
    // Every column, quoted and joined, in declared order.
    QString columnList() const;
    // The columns of the first `count` log fields, in LogField's order,
    // quoted and joined.
    QString fieldColumnList(int count = FieldCount) const;
};
