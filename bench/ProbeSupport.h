#pragma once

// What the benchmarks and probes measure alike: the process's CPU time, the
// event loop's worst lateness, and an offscreen window unless asked for one.

#include <QElapsedTimer>
#include <QTimer>
#include <QtGlobal>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <utility>

// CPU time (user + system) of this process so far, in seconds. Rates by it
// as well as by the wall clock: on a shared machine the wall clock also
// counts the time other programs held the processor.
inline double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The offscreen platform unless QT_QPA_PLATFORM names one; before the
// QApplication is made.
inline void offscreenUnlessAsked()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// A timer that should fire every 100 ms: its worst lateness shows how long
// the event loop was ever kept busy. It is a coarse timer like the window's
// own, so it shares their wake-ups instead of adding its own. `onTick` runs
// on each tick, with the ticks so far.
class LatenessWatchdog
{
public:
    explicit LatenessWatchdog(std::function<void(int ticks)> onTick = {})
    {
        m_timer.setTimerType(Qt::CoarseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this, onTick = std::move(onTick)] {
            if (m_sinceTick.isValid())
                m_worstLateMs = std::max(m_worstLateMs, m_sinceTick.elapsed() - kPeriodMs);
            m_sinceTick.restart();
            ++m_ticks;
            if (onTick)
                onTick(m_ticks);
        });
    }

    void start() { m_timer.start(kPeriodMs); }
    qint64 worstLateMs() const { return m_worstLateMs; }
    int ticks() const { return m_ticks; }

private:
    static constexpr int kPeriodMs = 100;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_worstLateMs = 0;
    int m_ticks = 0;
};
