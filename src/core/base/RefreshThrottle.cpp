#include "base/RefreshThrottle.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace {

RefreshThrottle::Clock steadyClock()
{
    QElapsedTimer since;
    since.start();
    return [since] { return since.elapsed(); };
}

} // namespace

RefreshThrottle::RefreshThrottle(int intervalMs, std::function<void()> refresh, QObject *parent, Clock clock)
    : QObject(parent)
    , m_intervalMs(intervalMs)
    , m_refresh(std::move(refresh))
    , m_clock(clock ? std::move(clock) : steadyClock())
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &RefreshThrottle::serve);
}

void RefreshThrottle::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : steadyClock();
    m_lastMs.reset();
}

qint64 RefreshThrottle::waitLeft() const
{
    return m_lastMs ? std::max<qint64>(0, m_intervalMs - (m_clock() - *m_lastMs)) : 0;
}

void RefreshThrottle::request()
{
    if (m_pending)
        return;
    m_pending = true;
    const qint64 wait = waitLeft();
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
    m_lastMs = m_clock();
}

void RefreshThrottle::serve()
{
    if (!m_pending)
        return;
    // Early: a request queued before a refresh done by other means, or the
    // clock has not moved far enough. Wait for the rest of the interval. A
    // coarse timer may fire up to a twentieth of its interval early; that
    // counts as on time rather than costing another wake-up.
    if (const qint64 wait = waitLeft(); wait > m_intervalMs / 20) {
        m_timer->start(int(wait));
        return;
    }
    m_timer->stop();
    m_pending = false;
    m_lastMs = m_clock();
    m_refresh();
}
