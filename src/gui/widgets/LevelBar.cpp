#include "widgets/LevelBar.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionProgressBar>
#include <QStylePainter>

#include <algorithm>

LevelBar::LevelBar(QWidget *parent) : QProgressBar(parent) {}

void LevelBar::setLevel(int level)
{
    const int value = std::clamp(level, minimum(), maximum());
    if (value == this->value())
        return;
    // QProgressBar::setValue repaints on the spot; with updates held off
    // for the change, enabling them again schedules an ordinary update.
    setUpdatesEnabled(false);
    setValue(value);
    setUpdatesEnabled(true);
}

void LevelBar::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    QPixmap &picture = m_pictures[value()];
    if (picture.isNull()) {
        picture = QPixmap((QSizeF(size()) * ratio).toSize());
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QStylePainter painter(&picture, this);
        QStyleOptionProgressBar option;
        initStyleOption(&option);
        painter.drawControl(QStyle::CE_ProgressBar, option);
    }
    QPainter p(this);
    p.drawPixmap(0, 0, picture);
}

void LevelBar::changeEvent(QEvent *event)
{
    // A new style, palette or state (enabled) draws differently.
    m_pictures.clear();
    QProgressBar::changeEvent(event);
}

void LevelBar::resizeEvent(QResizeEvent *event)
{
    m_pictures.clear();
    QProgressBar::resizeEvent(event);
}
