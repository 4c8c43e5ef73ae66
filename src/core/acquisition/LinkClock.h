#pragma once

#include <cstdint>

// The time the link's figures and rules are measured on: how long since the
// last frame, frames per second, the three quiet seconds before a diagnosis,
// a replay's pace. Milliseconds on a monotonic clock; only differences
// count. Tests hand the session a clock of their own and step it.
class LinkClock
{
public:
    virtual ~LinkClock() = default;
    virtual std::int64_t nowMs() const = 0;

    // The system's monotonic clock.
    static const LinkClock &steady();
};
