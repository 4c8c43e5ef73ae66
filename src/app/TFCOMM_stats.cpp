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

    m_Record1->addSeparator()->setObjectName(QStringLiteral("NStatistics"));
    m_Statistics1 = m_Record1->addAction(QStringLiteral("統計"));
    m_Statistics1->setObjectName(QStringLiteral("Statistics1"));
    connect(m_Statistics1, &QAction::triggered, this, &TFCOMM::Statistics1Click);
}

void TFCOMM::Statistics1Click()
{
    if (!m_statisticsWindow)
        m_statisticsWindow = new StatisticsWindow(*m_statistics, this);
    m_statisticsWindow->show();
    m_statisticsWindow->raise();
    m_statisticsWindow->activateWindow();
}
