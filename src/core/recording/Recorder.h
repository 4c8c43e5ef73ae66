#pragma once

#include "files/FileCommands.h"
#include "files/FileDialogs.h"
#include "recording/LogTableModel.h"
#include "recording/MeasurementLog.h"
#include "recording/MeasurementStatistics.h"
#include "store/LogTable.h"

#include <QObject>
#include <QString>

class MeterSession;

// What records a measurement, beneath any front end: the log table, the
// measurement log that decides which readings become its rows, the grid's
// model of the table, the statistics and the file commands. They are made
// here, each after what it depends on, and wired to one another; connectTo()
// gives them a session's readings. A front end shows model() and
// statistics(), forwards its controls to log() and fileCommands(), and turns
// problem() into its error box.
class Recorder : public QObject
{
    Q_OBJECT
public:
    explicit Recorder(QObject *parent = nullptr);
    ~Recorder() override;

    // Once per session: its readings go to the log, its scale resets and
    // frames without a number to the statistics, whose limits are the
    // session's.
    void connectTo(MeterSession &session);

    // Opens the log table by name (LogTable::open) and starts the grid
    // again; false, with the reason in table().lastError(), when it cannot.
    bool openTable(const QString &name);
    // Closes it (the run's rows go) and empties the grid.
    void closeTable();
    // Start-up's counters: rows numbered from 1, and the record limit the
    // menu starts on.
    void resetCounters();

    LogTable &table() { return m_table; }
    MeasurementLog &log() { return m_log; }
    LogTableModel &model() { return m_model; }
    MeasurementStatistics &statistics() { return m_statistics; }
    FileCommands &fileCommands() { return m_fileCommands; }
    // The dialogs the file commands ask (not owned; replaced before they
    // go). Null, as until set: every dialog is cancelled.
    void setFileDialogs(FileDialogs *dialogs);

signals:
    // A problem met while recording, for the general error report. Emitted
    // from the event loop, never inside the delivery of a frame, so an error
    // box shown for it holds up no reading; each as often as it is to be
    // shown.
    void problem(const QString &text);

private:
    // Answers every dialog as cancelled: nothing is saved or opened.
    class NoDialogs final : public FileDialogs
    {
    public:
        QString getSaveFileName(const QString &, const QString &) override { return QString(); }
        QString getOpenFileName(const QString &) override { return QString(); }
    };

    // In the order they are made: each refers to those above it.
    LogTable m_table;
    MeasurementLog m_log;
    LogTableModel m_model;
    MeasurementStatistics m_statistics;
    NoDialogs m_noDialogs;
    FileCommands m_fileCommands;
};
