// The statistics' place in the window: the menu item 記録 > 統計 below the
// stored items, the statistics fed by the session and the log, and the
// window that shows them.
#include "TFCOMM.h"

#include "acquisition/MeterSession.h"
#include "recording/LogTableModel.h"
#include "recording/MeasurementLog.h"
#include "recording/MeasurementStatistics.h"
#include "recording/StatisticsWindow.h"
#include "store/LogTable.h"

#include <QAction>
#include <QMenu>

void TFCOMM::setupStatistics()
{
    m_statistics = new MeasurementStatistics(m_TAldaDB.get(), this);
    m_statistics->connectTo(*m_session, *m_log);
    // Whenever the grid starts again from the table (an open, a clear), the
    // whole-log figures may have to as well.
    connect(m_logModel, &QAbstractItemModel::modelReset, m_statistics, &MeasurementStatistics::tableChanged);

    addSeparator(m_Record1, "NStatistics");
    m_Statistics1 = addItem(m_Record1, "Statistics1", QStringLiteral("統計"));
    connect(m_Statistics1, &QAction::triggered, this, &TFCOMM::Statistics1Click);
}

void TFCOMM::Statistics1Click()
{
    if (!m_statisticsWindow) {
        m_statisticsWindow = new StatisticsWindow(*m_statistics, this);
        placeBeside(m_statisticsWindow);
    }
    bringToFront(m_statisticsWindow);
}
