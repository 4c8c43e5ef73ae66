#pragma once

#include "base/Progress.h"

#include <QString>

#include <functional>

class FileDialogs;
class LogTable;

// The log's file commands: save the log, open another log table, save the
// chart picture, print the log, and offer a crashed run's rows. The
// Recorder owns them. Plain logic: the dialogs, the chart's picture, the print preview and the
// progress dialog come from the window through the interface and setters
// below; tests drive the handlers directly with their own.
class FileCommands
{
public:
    FileCommands(LogTable &table, FileDialogs &dialogs);

    // Other dialogs from now on (not owned).
    void setDialogs(FileDialogs &dialogs) { m_dialogs = &dialogs; }

    // Called after another table was opened, so the grid shows it.
    void setRefreshGrid(std::function<void()> refresh) { m_refreshGrid = std::move(refresh); }
    // Draws the chart into a BMP file of the chart's size; false on failure.
    void setChartSaver(std::function<bool(const QString &)> save) { m_saveChart = std::move(save); }
    // Shows the print preview of the log.
    void setPreview(std::function<void(const LogTable &)> preview) { m_preview = std::move(preview); }
    // Makes the progress report of a long save, given its label.
    void setProgress(std::function<Progress(const QString &label)> make) { m_progress = std::move(make); }

    void saveasClick();        // button saveas, menu 記録 > 保存
    // The save dialog, then text or a table copy by the name's extension;
    // true once the file is written.
    bool saveTableAs(LogTable &table);
    // At start-up: offers the rows of each run that ended without a normal
    // close (a crash, a kill) for saving, one question per run, はい by
    // default; a run whose rows are saved or declined with いいえ is
    // deleted, one whose question or save is cancelled is asked about again
    // at the next start.
    void recoverUnsavedRuns();
    // Before the rows of the run go (another table opened, the program
    // closed): when rows were logged since the last save, asks 保存 / 破棄 /
    // キャンセル, 保存 by default, and 保存 runs the save. True when the rows
    // may go: nothing unsaved, saved, or 破棄.
    bool confirmDiscardingRun();
    void SpeedButton2Click();  // button OpenDataFiles
    void BtSaveClick();        // button BtSave, menu グラフ > 保存
    void BtPrintClick();       // button BtPrint

    // Where the chart picture goes ($HOME/databmp.bmp, home written out).
    static QString chartPicturePath();

    static const QString SaveFilter;
    static const QString OpenFilter;

private:
    Progress progressFor(const QString &fileName) const;

    LogTable &m_table;
    FileDialogs *m_dialogs;
    std::function<void()> m_refreshGrid;
    std::function<bool(const QString &)> m_saveChart;
    std::function<void(const LogTable &)> m_preview;
    std::function<Progress(const QString &)> m_progress;
};
