#pragma once

#include "store/LogTable.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

struct CurrentReading;

// The measurement log: decides, reading by reading, whether the current
// reading becomes a row of the log table, and keeps the log's counters.
// The Recorder owns one and points it at its log table; the window forwards
// its controls (RepeatSet, RecordSI, RecordSITime, the record limit menu,
// RecordNew). What goes wrong while readings arrive is reported by
// problem(), after the reading, never from inside it.
class MeasurementLog : public QObject
{
    Q_OBJECT
public:
    // The record limit menu, in menu order.
    enum class RecordLimitItem { N10001, N50001, N100001, N500001, N1000001, limitess };
    struct RecordLimitEntry
    {
        const char *objectName;
        const char *caption;   // UTF-8
        std::int32_t limit;
    };
    static constexpr int RecordLimitItemCount = 6;
    // The menu's items: their names, captions and limits.
    static const RecordLimitEntry &recordLimitEntry(RecordLimitItem item);
    // The item checked at start-up, whose limit is RecordLimit's start value.
    static constexpr RecordLimitItem StartRecordLimit = RecordLimitItem::N100001;

    explicit MeasurementLog(QObject *parent = nullptr);

    // The table rows go to; the open command replaces it, and the counters
    // keep their values. Null (or a closed table) logs nothing.
    void setTable(LogTable *table);
    LogTable *table() const { return m_table; }

    // Called by the common tail once per decoded frame.
    void INDataToTable(const CurrentReading &reading);
    // Tick of the one-second timer Trecord.
    void TrecordTimer();
    // Every change of the text of RecordSITime.
    void RecordSITimeChange(const QString &text);
    QString recordSITimeText() const { return m_recordSITimeText; }
    // The key filter of RecordSITime (and of the chart's Maxrecord): true
    // when the typed character may reach the field.
    static bool RecordSITimeKeyPress(QChar key);

    // The record limit menu: sets RecordLimit and moves the check mark.
    void setRecordLimit(RecordLimitItem item);
    RecordLimitItem checkedRecordLimit() const { return m_checkedLimit; }
    bool isRecordLimitChecked(RecordLimitItem item) const { return m_checkedLimit == item; }
    void N10001Click() { setRecordLimit(RecordLimitItem::N10001); }
    void N50001Click() { setRecordLimit(RecordLimitItem::N50001); }
    void N100001Click() { setRecordLimit(RecordLimitItem::N100001); }
    void N500001Click() { setRecordLimit(RecordLimitItem::N500001); }
    void N1000001Click() { setRecordLimit(RecordLimitItem::N1000001); }
    void limitessClick() { setRecordLimit(RecordLimitItem::limitess); }

    // The RecordNew button and the "記録消去" menu item.
    void RecordNewClick();

    // Commits the rows logged since the last commit to the table's run
    // file; the commit timer calls it at most half a second after a row.
    // Should the run file refuse them, logging stops, as at the record
    // limit, until the log is cleared or another table opened; the rows so
    // far stay in the log.
    void commitRows();
    bool loggingStopped() const { return m_stopped; }
    static constexpr int CommitDelayMs = 500;

    // Counters of the log, with their start values.
    std::int32_t RecordNo = 1;
    std::int32_t RecordCount = 0;
    std::int32_t RecordLimit = 10000;
    std::int32_t SampleCountdown = 0;
    std::string LastRecordKey;

    // The check boxes, set by the window: the repeat filter and sampling.
    bool RepeatSet = true;
    bool RecordSI = false;

signals:
    // A row was appended at the end of the table.
    void rowAppended();
    // After every reading the log was given: the row made of it, or null
    // when a filter, the record limit or the table refused it. Both live
    // only for the call.
    void readingTaken(const CurrentReading &reading, const LogRowView *row);
    // The table was emptied (the grid must start again from nothing).
    void cleared();
    // A problem for the general error report: the table not open, a row
    // refused, the run file's notice, logging stopped. Emitted from the
    // event loop once the reading (or the commit) that met it is over, so
    // a modal box shown for it holds up no frame and the readings go on
    // being logged meanwhile; problems met while it is shown follow it, in
    // order. Each is emitted as often as it is to be shown.
    void problem(const QString &text);

private:
    std::optional<LogRowView> logReading(const CurrentReading &reading);
    const std::string &timeOfDay();
    void reportAppendFailure(const QString &error);
    void report(const QString &text);
    void deliverReports();

    LogTable *m_table = nullptr;
    QString m_recordSITimeText = QStringLiteral("10");
    std::int32_t m_sampleInterval = 10;
    RecordLimitItem m_checkedLimit = StartRecordLimit;
    bool m_appendFailureShown = false;
    bool m_stopped = false;            // the run file failed
    QStringList m_reports;             // waiting for the event loop
    bool m_reportsPosted = false;
    QTimer m_commitTimer;
    std::string m_key;                 // reused, so the hot path allocates nothing
    std::time_t m_timeSecond = -1;
    std::string m_timeText;
};
