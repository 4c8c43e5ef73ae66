#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QTimer;

// Holds a refresh (the grid taking in new rows, the chart redrawing) to at
// most one per interval. A request after a quiet spell is served at once, in
// the same turn of the event loop, so a slow meter's readings show without
// delay; under a fast stream the requests collect and are served together
// once the interval has passed.
class RefreshThrottle : public QObject
{
public:
    RefreshThrottle(int intervalMs, std::function<void()> refresh, QObject *parent = nullptr);

    void request();
    bool pending() const { return m_pending; }
    // A refresh done by other means counts as one; a pending one is dropped.
    void refreshed();

private:
    void serve();

    int m_intervalMs;
    std::function<void()> m_refresh;
    QTimer *m_timer;
    QElapsedTimer m_last;
    bool m_pending = false;
};
