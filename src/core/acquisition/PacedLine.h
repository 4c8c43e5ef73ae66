#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Puts bytes on a simulated serial line at its pace, for a program that
// sleeps between writes (the meter simulator). Each burst is due one line
// time (ten bit times a byte) after the burst before it. A wake-up writes,
// in one go, every burst that is due by then, and wake-ups are at least a
// tick apart: a fast line costs about a thousand wake-ups a second instead
// of one per byte, and the bytes still leave on average at the line speed,
// never ahead of it. On a slow line (a byte longer than a tick) every burst
// still leaves at its own time.
class PacedLine
{
public:
    using Nanoseconds = std::int64_t;

    // The monotonic clock and the sleeps, so that tests can drive the pacing
    // on a clock of their own.
    class Clock
    {
    public:
        virtual ~Clock() = default;
        virtual Nanoseconds now() = 0;
        // Sleeps until the deadline; false when the program is asked to stop.
        virtual bool sleepUntil(Nanoseconds deadline) = 0;
    };
    using Writer = std::function<void(const std::uint8_t *data, std::size_t size)>;

    static constexpr Nanoseconds kTick = 1000000;
    // A writer that woke this late (suspended, or starved of processor time)
    // starts afresh rather than sending the missed line time in one burst.
    static constexpr Nanoseconds kCatchUpLimit = 100000000;

    // The line is free from the clock's present time on.
    PacedLine(long baud, Clock &clock, Writer writer, Nanoseconds tick = kTick);

    // Queues a burst for when the line is free, writing what is due and
    // sleeping first where needed. False when a sleep was cut short by a
    // request to stop (the burst is then not sent).
    bool send(const std::uint8_t *data, std::size_t size);
    // Keeps the line quiet until the given time (the start of the next frame).
    void quietUntil(Nanoseconds time);
    // When the line is free for the next burst.
    Nanoseconds lineFree() const { return m_next; }
    // Writes the bursts that are due but still held for the next wake-up's
    // write; call before sleeping for anything else and at the end.
    void flush();

private:
    Clock &m_clock;
    Writer m_writer;
    Nanoseconds m_byteTime;
    Nanoseconds m_tick;
    Nanoseconds m_next;   // when the line is free for the next burst
    Nanoseconds m_awake;  // the clock when the writer last woke
    std::vector<std::uint8_t> m_due;
};
