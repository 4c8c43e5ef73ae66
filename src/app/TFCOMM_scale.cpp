// The analog scale's place in the window. Until the scale component wires
// itself in here, KD, KD2, the data indicator, the alarm panel and the limit
// fields stand at their places as plain widgets.
#include "TFCOMM.h"

#include "app/WindowIcons.h"

#include <QFrame>
#include <QLabel>

namespace {

QFrame *placeholder(QWidget *parent, const char *name, const QRect &geometry, const QColor &color)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setGeometry(geometry);
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, color);
    frame->setPalette(pal);
    return frame;
}

} // namespace

void TFCOMM::setupScale()
{
    QWidget *c = centralWidget();
    m_KD2 = placeholder(c, "KD2", QRect(294, 39, 316, 132), QColor(0x1E, 0x4B, 0x46));
    auto *kd = placeholder(c, "KD", QRect(290, 31, 318, 137), Qt::white);
    kd->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_KD = kd;

    m_CONok = new QLabel(m_KD);
    m_CONok->setObjectName(QStringLiteral("CONok"));
    m_CONok->setPixmap(WindowIcons::dataIndicator(true));
    m_CONok->setGeometry(5, 5, 25, 24);
    m_CONok->hide();
    m_CONokN = new QLabel(m_KD);
    m_CONokN->setObjectName(QStringLiteral("CONokN"));
    m_CONokN->setPixmap(WindowIcons::dataIndicator(false));
    m_CONokN->setGeometry(5, 5, 25, 24);

    auto *oltext = new QLabel(QStringLiteral("OL !!"), m_KD);
    oltext->setObjectName(QStringLiteral("oltext"));
    oltext->setGeometry(109, 72, 113, 49);
    oltext->setAlignment(Qt::AlignCenter);
    oltext->setAutoFillBackground(true);
    QPalette pal = oltext->palette();
    pal.setColor(QPalette::Window, Qt::yellow);
    pal.setColor(QPalette::WindowText, Qt::black);
    oltext->setPalette(pal);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(35);
    font.setBold(true);
    oltext->setFont(font);
    oltext->hide();
    m_oltext = oltext;

    placeholder(m_Panel3, "Setmax", QRect(208, 3, 65, 21), Qt::white);
    placeholder(m_Panel3, "SetMin", QRect(208, 26, 65, 21), Qt::white);
    placeholder(m_Panel3, "SetMaxB", QRect(132, 6, 77, 17), QColor(0xA5, 0xC4, 0xD1));
    placeholder(m_Panel3, "SetMinB", QRect(132, 32, 77, 14), QColor(0xA5, 0xC4, 0xD1));
}

void TFCOMM::KDsetup(int) {}

void TFCOMM::KDrun(int) {}

void TFCOMM::setAlarmVisible(bool visible)
{
    m_oltext->setVisible(visible);
}

void TFCOMM::setDataIndicator(bool on)
{
    if (m_CONok->isHidden() == on) {
        m_CONok->setVisible(on);
        m_CONokN->setVisible(!on);
    }
}

bool TFCOMM::dataIndicatorShown() const
{
    return !m_CONok->isHidden();
}
