#pragma once

#include "recording/Limits.h"
#include "recording/StatisticsFigures.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class LogTable;
class MeasurementLog;
class MeterSession;
struct CurrentReading;
struct LogRowView;

// The statistics of a measurement, kept up to date reading by reading in
// constant time, for the window "統計":
// - the span since the last change of unit or range (the panel's min/max
//   span): every reading the meter sends, logged or not;
// - the whole log, by unit: the rows of the table file as it was opened,
//   read once in the background, followed by the rows logged since, which
//   are counted as they are logged.
//
// The table file's rows are read on a thread of its own through a
// connection of its own (LogFileReader), so an open or a clear never reads
// millions of rows on the user-interface thread. Until that read is done the
// whole-log figures are not available (rebuilding()); the readings logged
// meanwhile are counted and join them when it ends.
class MeasurementStatistics : public QObject
{
    Q_OBJECT
public:
    // Milliseconds since the epoch; the default is the system's clock. The
    // span's times of day and its time beyond the limits come from it.
    using Clock = std::function<std::int64_t()>;

    explicit MeasurementStatistics(LogTable *table, QObject *parent = nullptr, Clock clock = Clock());
    ~MeasurementStatistics() override;

    // Every reading with the row the log made of it, the scale resets and
    // the frames without a number; the limits the alarm reads.
    void connectTo(MeterSession &session, MeasurementLog &log);
    // The limits without a session (tests and benchmarks).
    void setLimits(const Limits::Settings &limits) { m_limits = limits; }

    // A change of unit or decimal point: the span starts again.
    void scaleReset();
    // A reading, and the row the log made of it (null: not logged).
    void readingTaken(const CurrentReading &reading, const LogRowView *row);
    void frameWithoutNumber();
    // The table was opened, emptied or closed, or may have been: when its
    // rows changed other than by an append, the whole-log figures start
    // again from the table's file rows, read in the background.
    void tableChanged();

    const Statistics::SpanFigures &span() const { return m_span; }
    // The whole log's figures: the file's rows followed by those logged
    // since. Empty while rebuilding.
    Statistics::LogFigures wholeLog() const;

    bool rebuilding() const { return m_job != nullptr; }
    // Rows of the table file read so far, of how many.
    std::int64_t rebuildDone() const;
    std::int64_t rebuildTotal() const { return m_rebuildTotal; }
    // Why the last rebuild failed; empty when it did not.
    QString rebuildError() const { return m_rebuildError; }

    // Changes whenever a figure does, so a view redraws only then.
    std::uint64_t revision() const { return m_revision; }

signals:
    void rebuildFinished();

private:
    struct Job;
    Limits::Settings currentLimits() const;
    void startRebuild();
    void stopRebuild();
    void finishRebuild(std::uint64_t generation, std::shared_ptr<Statistics::LogFigures> figures,
                       const QString &error);

    LogTable *m_table = nullptr;
    Clock m_clock;
    QPointer<MeterSession> m_session;
    Limits::Settings m_limits;

    Statistics::SpanFigures m_span;
    Statistics::LogFigures m_file; // the table file's rows, once read
    Statistics::LogFigures m_run;  // rows logged since the table was opened or emptied
    std::uint64_t m_generation = 0;
    bool m_tableSeen = false;

    std::shared_ptr<Job> m_job;    // the rebuild under way
    std::thread m_worker;
    std::int64_t m_rebuildTotal = 0;
    QString m_rebuildError;
    std::uint64_t m_revision = 0;
};
