// The statistics' place in the window: the menu item 記録 > 統計 below the
// stored items and the window that shows the recorder's statistics.
#include "app/TFCOMM.h"

#include "recording/MeasurementStatistics.h"
#include "recording/Recorder.h"
#include "windows/StatisticsWindow.h"

#include <QAction>
#include <QMenu>

void TFCOMM::setupStatistics()
{
    addSeparator(m_Record1, "NStatistics");
    m_Statistics1 = addItem(m_Record1, "Statistics1", QStringLiteral("統計"));
    connect(m_Statistics1, &QAction::triggered, this, &TFCOMM::Statistics1Click);
}

MeasurementStatistics *TFCOMM::statistics() const
{
    return &m_recorder->statistics();
}

void TFCOMM::Statistics1Click()
{
    if (!m_statisticsWindow) {
        m_statisticsWindow = new StatisticsWindow(m_recorder->statistics(), this);
        placeBeside(m_statisticsWindow);
    }
    bringToFront(m_statisticsWindow);
}
