#include "RefreshThrottle.h"

#include <QTimer>

#include <algorithm>

RefreshThrottle::RefreshThrottle(int intervalMs, std::function<void()> refresh, QObject *parent)
    : QObject(parent), m_intervalMs(intervalMs), m_refresh(std::move(refresh)), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &RefreshThrottle::serve);
}

void RefreshThrottle::request()
{
    if (m_pending)
        return;
    m_pending = true;
    const qint64 wait = m_last.isValid() ? std::max<qint64>(0, m_intervalMs - m_last.elapsed()) : 0;
    if (wait == 0)
        // Queued rather than a zero timer: it runs before the window paints
        // what this turn changed, so both land in one repaint.
        QMetaObject::invokeMethod(this, &RefreshThrottle::serve, Qt::QueuedConnection);
    else
        m_timer->start(int(wait));
}

void RefreshThrottle::refreshed()
{
    m_timer->stop();
    m_pending = false;
    m_last.start();
}

void RefreshThrottle::serve()
{
    if (!m_pending)
        return;
    m_timer->stop();
    m_pending = false;
    m_last.start();
    m_refresh();
}
