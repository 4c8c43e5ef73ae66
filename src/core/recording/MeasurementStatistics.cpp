#include "recording/MeasurementStatistics.h"

#include "acquisition/MeterSession.h"
#include "protocol/ReadingState.h"
#include "recording/MeasurementLog.h"
#include "store/LogFileReader.h"
#include "store/LogTable.h"

#include <QDateTime>

#include <atomic>

// What the rebuild's thread and the object share: the request to stop, and
// how far it has come.
struct MeasurementStatistics::Job
{
    std::atomic<bool> stop = false;
    std::atomic<std::int64_t> done = 0;
};

namespace {

// Rows between two looks at the stop request and two progress reports.
constexpr std::int64_t kReportRows = 8192;

} // namespace

MeasurementStatistics::MeasurementStatistics(LogTable *table, QObject *parent, Clock clock)
    : QObject(parent)
    , m_table(table)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }))
{
}

MeasurementStatistics::~MeasurementStatistics()
{
    stopRebuild();
}

void MeasurementStatistics::connectTo(MeterSession &session, MeasurementLog &log)
{
    m_session = &session;
    connect(&session, &MeterSession::BtNewClick, this, &MeasurementStatistics::scaleReset);
    // The tail runs only for a frame with a number; the panel is redrawn for
    // every frame, so a frame without one shows here.
    connect(&session, &MeterSession::displayChanged, this, [this, &session] {
        if (!session.decoded().lastFrame().hasReadingNumber)
            frameWithoutNumber();
    });
    connect(&log, &MeasurementLog::readingTaken, this, &MeasurementStatistics::readingTaken);
    // A lost link, a disconnect, a replay's end: no reading comes, so an
    // interval beyond a limit stops here.
    const auto linkGone = [this, &session] {
        if (session.linkSnapshot().state != LinkHealth::State::Open) {
            m_span.breakInterval();
            m_run.breakInterval();
        }
    };
    connect(&session, &MeterSession::linkChanged, this, linkGone);
    connect(&session, &MeterSession::sourceFinished, this, linkGone);
}

Limits::Settings MeasurementStatistics::currentLimits() const
{
    return m_session ? Limits::settingsOf(m_session->state()) : m_limits;
}

void MeasurementStatistics::scaleReset()
{
    m_span.restart();
    ++m_revision;
}

void MeasurementStatistics::readingTaken(const CurrentReading &reading, const LogRowView *row)
{
    const Limits::Settings limits = currentLimits();
    m_span.addReading(reading.ReadingValueText, reading.ReadingUnitText, reading.ReadingModeText,
                      reading.ReadingNumber, limits, m_clock(), row ? row->no : -1);
    if (row) {
        // A row of a table opened or emptied since the last look belongs
        // to the new table's rows.
        tableChanged();
        m_run.addRow(*row, limits);
    }
    ++m_revision;
}

void MeasurementStatistics::frameWithoutNumber()
{
    m_span.addWithoutNumber();
    ++m_revision;
}

void MeasurementStatistics::tableChanged()
{
    if (!m_table || (m_tableSeen && m_table->generation() == m_generation))
        return;
    m_tableSeen = true;
    m_generation = m_table->generation();
    stopRebuild();
    m_file.clear();
    m_run.clear();
    m_rebuildError.clear();
    startRebuild();
    ++m_revision;
}

Statistics::LogFigures MeasurementStatistics::wholeLog() const
{
    if (rebuilding())
        return Statistics::LogFigures();
    Statistics::LogFigures all = m_file;
    // The file's last row and the first logged since lie hours apart, or
    // seconds by chance: either way no reading came in between.
    all.breakInterval();
    all.append(m_run);
    return all;
}

std::int64_t MeasurementStatistics::rebuildDone() const
{
    return m_job ? m_job->done.load(std::memory_order_relaxed) : m_rebuildTotal;
}

void MeasurementStatistics::startRebuild()
{
    const LogTable::FileRows source = m_table->fileRows();
    m_rebuildTotal = source.rows;
    if (source.rows == 0)
        return;
    auto job = std::make_shared<Job>();
    m_job = job;
    const Limits::Settings limits = currentLimits();
    const std::uint64_t generation = m_generation;
    m_worker = std::thread([this, job, source, limits, generation] {
        auto figures = std::make_shared<Statistics::LogFigures>();
        std::int64_t rows = 0;
        QString error;
        const LogFileReader::Result result = LogFileReader::read(
            source,
            [&](const LogRowView &row) {
                figures->addRow(row, limits);
                if (++rows % kReportRows != 0)
                    return true;
                job->done.store(rows, std::memory_order_relaxed);
                return !job->stop.load(std::memory_order_relaxed);
            },
            &error);
        if (result == LogFileReader::Result::Stopped)
            return;
        job->done.store(rows, std::memory_order_relaxed);
        // The figures go to the object's thread; should the object be gone
        // by then, the call is dropped with it.
        QMetaObject::invokeMethod(
            this, [this, generation, figures, error] { finishRebuild(generation, figures, error); },
            Qt::QueuedConnection);
    });
}

void MeasurementStatistics::stopRebuild()
{
    if (m_job)
        m_job->stop = true;
    if (m_worker.joinable())
        m_worker.join();
    m_job.reset();
}

void MeasurementStatistics::finishRebuild(std::uint64_t generation, std::shared_ptr<Statistics::LogFigures> figures,
                                          const QString &error)
{
    // A result of a table since replaced (its call was already on its way).
    if (!m_job || generation != m_generation)
        return;
    if (m_worker.joinable())
        m_worker.join();
    m_job.reset();
    m_rebuildError = error;
    if (error.isEmpty())
        m_file = std::move(*figures);
    ++m_revision;
    emit rebuildFinished();
}
