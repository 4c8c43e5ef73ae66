#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

// A panel used as a button: a bevelled rectangle with a centred caption that
// reports a click when the mouse is released over it. The top row of the
// window (port selector, connect, disconnect, close) is made of these.
// A double click counts as one click: its second half is ignored.
class ClickPanel : public QFrame
{
    Q_OBJECT

public:
    ClickPanel(const QString &objectName, const QString &caption, QWidget *parent);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // What the panel shows when it differs from the stored caption (the port
    // selector's symbol-font caption "COM /" reads as "COM1").
    void setDisplayText(const QString &text);
    QString displayText() const { return m_displayText.isEmpty() ? m_text : m_displayText; }

    void setColors(const QColor &text, const QColor &background);
    void setRaised(bool raised);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QString m_text;
    QString m_displayText;
    QColor m_textColor = Qt::black;
    bool m_pressed = false;
};
