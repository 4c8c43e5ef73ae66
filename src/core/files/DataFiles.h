#pragma once

#include "base/Progress.h"

#include <QString>

class LogTable;

// The save commands' two writers, with their messages. Long work reports
// through `progress`, which the window shows as a dialog.

// Writes the log as tab-separated text (code page 932, CR LF), then shows
// "<name>に保存"; on failure shows "Could not save table to specified file:
// <name>" with the cause on a second line, and leaves any earlier file of that name as it was. A name that is
// the open log table's own is refused through the general error report.
bool ExportLogAsText(LogTable &table, const QString &fileName, const Progress &progress = {});

// Writes the log as CSV or JSON Lines (LogDataExport), by the name's
// extension, with the same checks and messages as the text export. The
// last row's date is the day of the run's last rows: today for rows of this
// run, the run file's last commit for a recovered run, else the day the
// table file was last written.
bool ExportLogAsData(LogTable &table, const QString &fileName, const Progress &progress = {});

// Writes a new table file with the structure and every row of this run,
// replacing a file of that name only once complete. Engine errors go to the
// general error report; success is silent. The copy is one engine call: it
// reports (-1, rows) before and (rows, rows) after.
bool CopyLogToTable(LogTable &table, const QString &fileName, const Progress &progress = {});
