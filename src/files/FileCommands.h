#pragma once

#include <QString>

#include <functional>

class FileDialogs;
class LogTable;
class QWidget;

// The main window's file commands: save the log, open another log table,
// save the chart picture and print the log. The window forwards its buttons
// and menu items here; tests drive the handlers directly with their own
// dialogs and message sink.
class FileCommands
{
public:
    FileCommands(LogTable &table, FileDialogs &dialogs, QWidget *parent = nullptr);

    // Called after another table was opened, so the grid shows it.
    void setRefreshGrid(std::function<void()> refresh) { m_refreshGrid = std::move(refresh); }
    // Draws the chart into a BMP file of the chart's size; false on failure.
    void setChartSaver(std::function<bool(const QString &)> save) { m_saveChart = std::move(save); }

    void saveasClick();        // button saveas, menu 記録 > 保存
    // The save dialog, then text or a table copy by the name's extension;
    // true once the file is written.
    bool saveTableAs(LogTable &table);
    // At start-up: offers the rows of each run that ended without a normal
    // close (a crash, a kill) for saving, one question per run; a run whose
    // rows are saved or declined is deleted, one whose save is cancelled
    // is asked about again at the next start.
    void recoverUnsavedRuns();
    void SpeedButton2Click();  // button OpenDataFiles
    void BtSaveClick();        // button BtSave, menu グラフ > 保存
    void BtPrintClick();       // button BtPrint

    // Where the chart picture goes ($HOME/databmp.bmp, home written out).
    static QString chartPicturePath();

    static const QString SaveFilter;
    static const QString OpenFilter;

private:
    LogTable &m_table;
    FileDialogs &m_dialogs;
    QWidget *m_parent;
    std::function<void()> m_refreshGrid;
    std::function<bool(const QString &)> m_saveChart;
};
