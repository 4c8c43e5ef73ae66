#pragma once

#include <QObject>
#include <QtGlobal>

#include <functional>
#include <optional>

class QTimer;

// Holds a refresh (the grid taking in new rows, the chart redrawing) to at
// most one per interval. A request after a quiet spell is served at once, in
// the same turn of the event loop, so a slow meter's readings show without
// delay; under a fast stream the requests collect and are served together
// once the interval has passed.
class RefreshThrottle : public QObject
{
public:
    // Milliseconds on a clock that never goes back. The default one runs
    // from the throttle's creation; tests give one they step by hand.
    using Clock = std::function<qint64()>;

    RefreshThrottle(int intervalMs, std::function<void()> refresh, QObject *parent = nullptr,
                    Clock clock = Clock());

    void request();
    bool pending() const { return m_pending; }
    // A refresh done by other means counts as one; a pending one is dropped.
    void refreshed();

    // Serves the pending request if the interval since the last refresh is
    // over by the clock, or waits on for the rest of it. The timer calls it;
    // so does a test that steps a clock of its own.
    void serve();
    // Replaces the clock; the next request is served as after a quiet spell.
    void setClock(Clock clock);

private:
    // What is left of the interval since the last refresh (0: it is over).
    qint64 waitLeft() const;

    int m_intervalMs;
    std::function<void()> m_refresh;
    Clock m_clock;
    QTimer *m_timer;
    std::optional<qint64> m_lastMs; // by the clock; none before the first refresh
    bool m_pending = false;
};
