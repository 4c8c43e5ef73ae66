// The analog scale's place in the window: KD with KD2 behind it, the data
// indicator and alarm panel it carries, and the limit fields on Panel3.
#include "TFCOMM.h"

#include "display/AnalogScale.h"
#include "display/ScaleBackdrop.h"
#include "recording/LimitControls.h"

#include <QFrame>

void TFCOMM::setupScale()
{
    QWidget *c = centralWidget();
    // Created first, so it stays behind the panel; only a strip along the
    // panel's right and bottom edges shows.
    m_KD2 = new ScaleBackdrop(c);
    m_KD2->setGeometry(294, 39, 316, 132);

    m_scale = new AnalogScale(readingState(), c);
    m_scale->setGeometry(290, 31, 318, 137);
    m_scale->setChartVisibilityHandler([this](bool shown) {
        if (m_Chtshow)
            m_Chtshow->setVisible(shown);
    });
    m_KD = m_scale;

    m_limits = new LimitControls(m_Panel3, readingState(), [this](int unused) { KDsetup(unused); });
}

void TFCOMM::KDsetup(int unused)
{
    m_scale->KDsetup(unused);
}

void TFCOMM::KDrun(int position)
{
    m_scale->KDrun(position);
}

void TFCOMM::KdFdClick()
{
    m_scale->KdFdClick();
}

void TFCOMM::KDResize()
{
    m_scale->KDResize();
}

void TFCOMM::SetmaxExit()
{
    m_limits->SetmaxExit();
}

void TFCOMM::SetMinExit()
{
    m_limits->SetMinExit();
}

void TFCOMM::setAlarmVisible(bool visible)
{
    m_scale->setAlarmVisible(visible);
}

void TFCOMM::setDataIndicator(bool on)
{
    m_scale->setDataIndicator(on);
}

bool TFCOMM::dataIndicatorShown() const
{
    return m_scale->dataIndicatorShown();
}
