// The trend chart's place in the window: Chtshow with its tool bar, the
// "グラフ" menu, the decoders' chart calls, start-up's reset and the
// restore of an enlarged chart before the resize rules.
#include "app/TFCOMM.h"

#include "acquisition/MeterSession.h"
#include "chart/TrendChart.h"

#include <QCheckBox>

void TFCOMM::setupChart()
{
    m_chart = new TrendChart(centralWidget());
    m_Chtshow = m_chart;
    m_chart->bindMenu({m_First, m_Previous, m_Next, m_Last, m_New, m_Save, m_Fill});
    // RepeatSet's click also re-applies the current fill choice.
    connect(m_RepeatSet, &QCheckBox::clicked, m_chart, &TrendChart::btFillClick);

    m_chart->connectTo(*m_session);
}

void TFCOMM::resetChart()
{
    m_chart->setFollowLastPage(readingState().FollowLastPage);
    m_chart->BtNewClick();
}
