// The trend chart's place in the window: Chtshow with its tool bar, the
// "グラフ" menu, the decoders' chart calls, start-up's reset and the
// restore of an enlarged chart before the resize rules.
#include "TFCOMM.h"

#include "recording/TrendChart.h"

#include <QCheckBox>

void TFCOMM::setupChart()
{
    m_chart = new TrendChart(centralWidget());
    m_Chtshow = m_chart;
    m_chart->bindMenu({m_First, m_Previous, m_Next, m_Last, m_New, m_Save, m_Fill});
    // FollowLastPage and BtFill live in the decoder's state, which the tail reads.
    m_chart->bindReadingState(&readingState());
    // RepeatSet's click also re-applies the current fill choice.
    connect(m_RepeatSet, &QCheckBox::clicked, m_chart, &TrendChart::btFillClick);
}

void TFCOMM::ShowSeries(int index)
{
    m_chart->ShowSeries(index);
}

void TFCOMM::BtNewClick()
{
    m_chart->BtNewClick();
}

void TFCOMM::appendSeries1(double value)
{
    m_chart->appendSeries1(value);
}

int TFCOMM::followLastPage()
{
    return static_cast<int>(m_chart->followLastPage());
}

void TFCOMM::appendSeries2(double value)
{
    m_chart->appendSeries2(value);
}

void TFCOMM::setLeftAxisRange(double minimum, double maximum)
{
    m_chart->setLeftAxisRange(minimum, maximum);
}

void TFCOMM::resetChart()
{
    m_chart->setFollowLastPage(readingState().FollowLastPage);
    m_chart->BtNewClick();
}

void TFCOMM::restoreEnlargedChart()
{
    m_chart->restoreIfEnlarged();
}
