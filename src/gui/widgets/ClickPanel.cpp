#include "widgets/ClickPanel.h"

#include <QMouseEvent>
#include <QPainter>

ClickPanel::ClickPanel(const QString &objectName, const QString &caption, QWidget *parent)
    : QFrame(parent), m_text(caption)
{
    setObjectName(objectName);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
}

void ClickPanel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void ClickPanel::setDisplayText(const QString &text)
{
    m_displayText = text;
    update();
}

void ClickPanel::setColors(const QColor &text, const QColor &background)
{
    m_textColor = text;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    setPalette(pal);
}

void ClickPanel::setRaised(bool raised)
{
    setFrameShadow(raised ? QFrame::Raised : QFrame::Sunken);
}

void ClickPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(m_textColor);
    // A pressed panel shifts its caption by a pixel, as a button does.
    const QRect area = contentsRect().translated(m_pressed ? 1 : 0, m_pressed ? 1 : 0);
    p.drawText(area, Qt::AlignCenter, displayText());
}

void ClickPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    event->accept();
}

void ClickPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Only the release of a press seen here is a click: the second release
    // of a double click follows no press.
    const bool click = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    if (click && isEnabled())
        emit clicked();
    event->accept();
}

void ClickPanel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends the second press of a double click as this event alone. A
    // panel's click replaces it with another panel in the same place (切断
    // after 接続, the next port), so taking it as a press would undo or
    // repeat what the first click did.
    m_pressed = false;
    event->accept();
}
