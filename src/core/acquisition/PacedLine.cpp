#include "acquisition/PacedLine.h"

#include <algorithm>

PacedLine::PacedLine(long baud, Clock &clock, Writer writer, Nanoseconds tick)
    : m_clock(clock)
    , m_writer(std::move(writer))
    , m_byteTime(10LL * 1000000000LL / std::max(1L, baud))
    , m_tick(tick)
    , m_next(clock.now())
    , m_awake(m_next)
{
}

bool PacedLine::send(const std::uint8_t *data, std::size_t size)
{
    Nanoseconds due = m_next;
    if (due > m_awake) {
        // Not due yet: what is due goes out now, then sleep until this burst
        // is due, but never less than a tick after the last wake-up.
        flush();
        if (!m_clock.sleepUntil(std::max(due, m_awake + m_tick)))
            return false;
        m_awake = m_clock.now();
        if (m_awake - due > kCatchUpLimit)
            due = m_awake;
    }
    m_due.insert(m_due.end(), data, data + size);
    m_next = due + m_byteTime * static_cast<Nanoseconds>(size);
    return true;
}

void PacedLine::quietUntil(Nanoseconds time)
{
    m_next = std::max(m_next, time);
}

void PacedLine::flush()
{
    if (m_due.empty())
        return;
    m_writer(m_due.data(), m_due.size());
    m_due.clear();
}
