#pragma once

#include <QString>

class LogTable;
class QWidget;

// The save commands' two writers, with their messages. Both show a progress
// dialog over `parent` for a long log and keep the window painting meanwhile.

// Writes the log as tab-separated text (code page 932, CR LF), then shows
// "<name>に保存"; on failure shows "Could not save table to specified file:
// <name>" and leaves any earlier file of that name as it was.
bool ExportLogAsText(LogTable &table, const QString &fileName, QWidget *parent = nullptr);

// Writes a new table file with the structure and every row of this run,
// replacing a file of that name only once complete. Engine errors go to the
// general error report; success is silent.
bool CopyLogToTable(LogTable &table, const QString &fileName, QWidget *parent = nullptr);

// Logs longer than this get a progress dialog.
inline constexpr int LongLogRows = 50000;
