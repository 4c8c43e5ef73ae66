#include "recording/Recorder.h"

#include "acquisition/MeterSession.h"

Recorder::Recorder(QObject *parent)
    : QObject(parent)
    , m_model(&m_table)
    , m_statistics(&m_table)
    , m_fileCommands(m_table, m_noDialogs)
{
    m_log.setTable(&m_table);
    connect(&m_log, &MeasurementLog::problem, this, &Recorder::problem);
    connect(&m_log, &MeasurementLog::cleared, &m_model, &LogTableModel::reload);
    // Whenever the grid starts again from the table (an open, a clear), the
    // whole-log figures may have to as well.
    connect(&m_model, &QAbstractItemModel::modelReset, &m_statistics, &MeasurementStatistics::tableChanged);
    // Another table opened by the file commands: the grid shows it.
    m_fileCommands.setRefreshGrid([this] { m_model.reload(); });
}

Recorder::~Recorder() = default;

void Recorder::connectTo(MeterSession &session)
{
    connect(&session, &MeterSession::INDataToTable, &m_log, &MeasurementLog::INDataToTable);
    m_statistics.connectTo(session, m_log);
}

bool Recorder::openTable(const QString &name)
{
    const bool opened = m_table.open(name);
    m_model.reload();
    return opened;
}

void Recorder::closeTable()
{
    m_table.close();
    m_model.reload();
}

void Recorder::resetCounters()
{
    m_log.RecordNo = 1;
    m_log.RecordLimit = MeasurementLog::recordLimitEntry(MeasurementLog::StartRecordLimit).limit;
}

void Recorder::setFileDialogs(FileDialogs *dialogs)
{
    m_fileCommands.setDialogs(dialogs ? *dialogs : m_noDialogs);
}
