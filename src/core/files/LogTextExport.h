#pragma once

#include "base/Progress.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class LogTable;
struct LogRow;

// The log as tab-separated text in code page 932 with CR LF line ends: a
// header line, then one line per row with the fields No, Time, DC/AC, Value,
// Unit and AUTO ("Nval" is left out). A control character in a field is
// written as an escape (\r, \n, \t, \xNN), so each row is one line. The file is written beside the target
// and renamed over it only when complete, so a failed or cancelled export
// leaves an earlier file as it was.
namespace LogTextExport {

enum class Status { Saved, OpenFailed, ReadFailed, WriteFailed, Cancelled };

struct Result
{
    Status status = Status::Saved;
    std::int64_t rows = 0; // rows written
    QString detail;        // the reason of a failure, for diagnostics
};

// Rows read from the table and written per step.
inline constexpr int ChunkRows = 8192;

QByteArray headerLine();                                // in code page 932, CR LF included
void appendRowUtf8(const LogRow &row, std::string &utf8); // one line in UTF-8, CR LF included

// Writes the rows the table holds when the call starts; rows appended while
// it runs (from the progress callback's event processing) are not included.
// `progress` is called between chunks with (rows done, rows to write); false
// stops the export.
Result write(const LogTable &table, const QString &path, const Progress &progress = {});

} // namespace LogTextExport
