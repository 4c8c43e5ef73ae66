// The analog scale's place in the window: KD with KD2 behind it, the data
// indicator and alarm panel it carries, and the limit fields on Panel3.
#include "app/TFCOMM.h"

#include "acquisition/MeterSession.h"
#include "scale/AnalogScale.h"
#include "scale/ScaleBackdrop.h"
#include "limits/LimitControls.h"

#include <QFrame>

void TFCOMM::setupScale()
{
    QWidget *c = centralWidget();
    // Created first, so it stays behind the panel; only a strip along the
    // panel's right and bottom edges shows.
    m_KD2 = new ScaleBackdrop(c);
    m_KD2->setGeometry(294, 39, 316, 132);

    // The scale reads the limits and the frequency mode from the session.
    m_scale = new AnalogScale(m_session->state(), c);
    m_scale->setGeometry(290, 31, 318, 137);
    m_scale->setChartVisibilityHandler([this](bool shown) {
        if (m_Chtshow)
            m_Chtshow->setVisible(shown);
    });
    m_KD = m_scale;
    m_scale->connectTo(*m_session);

    // The limits go to the session, which the alarm reads, before the face
    // that shows them is drawn.
    m_limits = new LimitControls(m_Panel3);
    connect(m_limits, &LimitControls::limitsChanged, m_session, &MeterSession::setLimits);
    connect(m_limits, &LimitControls::faceChanged, m_scale, &AnalogScale::KDsetup);
    m_session->setLimits(m_limits->settings());
}

bool TFCOMM::dataIndicatorShown() const
{
    return m_scale->dataIndicatorShown();
}
