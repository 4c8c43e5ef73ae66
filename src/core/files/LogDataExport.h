#pragma once

#include "base/Progress.h"
#include "files/LogTextExport.h"

#include <QDate>
#include <QString>

#include <optional>
#include <string>

class LogTable;
struct LogRow;

// The log for the programs of a Linux desktop, beside the stored text
// export: UTF-8, a date with every time, and the reading as a number.
//   .csv    RFC 4180: a header line, CR LF line ends, a field with a comma,
//           a quote or a line end in quotes (quotes doubled);
//   .jsonl  one JSON object per row, LF line ends.
// Each row carries its number, its date and time in ISO 8601 with the local
// offset, DC/AC, the value and unit as the window shows them, the value as
// a number in the unit without prefix (3.281 kΩ is 3281 Ω; empty or null for
// an overload or a blank display), that unit, and the auto/manual text.
//
// The table keeps a time of day per row only. The date of the last row is
// given; going back, a row whose time is later than the next row's lies a
// day earlier (the log ran through midnight).
namespace LogDataExport {

enum class Format { Csv, JsonLines };

// The format a file name asks for by its extension (any case), if any.
std::optional<Format> formatFor(const QString &path);

// The header line of a CSV file, CR LF included.
std::string csvHeader();

// One row of the file, its line end included; `date` is the row's day and
// `offset` its UTC offset as "+09:00".
void appendRow(Format format, const LogRow &row, QDate date, const std::string &offset, std::string &out);
// The same with the date written out already ("2026-12-13T"; empty: none).
void appendRow(Format format, const LogRow &row, const std::string &datePrefix, const std::string &offset,
               std::string &out);

// Writes the rows the table holds when the call starts, beside the target
// and renamed over it only when complete; the result as for the text export.
// A log that ran through midnight is written twice (its first pass counts
// the midnights).
LogTextExport::Result write(const LogTable &table, const QString &path, Format format, QDate lastRowDate,
                            const Progress &progress = {});

} // namespace LogDataExport
