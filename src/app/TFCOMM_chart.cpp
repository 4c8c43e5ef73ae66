// The trend chart's place in the window. Until the chart component wires
// itself in here (the Chtshow widget, the "グラフ" menu's actions m_First ..
// m_Fill, and the RepeatSet click that re-applies the fill), Chtshow is a
// plain panel at its place and the tail's chart calls do nothing.
#include "TFCOMM.h"

#include <QFrame>

void TFCOMM::setupChart()
{
    auto *chart = new QFrame(centralWidget());
    chart->setObjectName(QStringLiteral("Chtshow"));
    chart->setGeometry(292, 173, 320, 233);
    chart->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_Chtshow = chart;
}

void TFCOMM::ShowSeries(int) {}

void TFCOMM::BtNewClick() {}

void TFCOMM::appendSeries1(double) {}

int TFCOMM::followLastPage()
{
    return 1;
}

void TFCOMM::appendSeries2(double) {}

void TFCOMM::setLeftAxisRange(double, double) {}

void TFCOMM::resetChart() {}

void TFCOMM::restoreEnlargedChart() {}
