#pragma once

#include "acquisition/LinkClock.h"

// A link clock that moves only when the test says so.
class SteppedClock : public LinkClock
{
public:
    std::int64_t nowMs() const override { return m_now; }
    void advance(std::int64_t ms) { m_now += ms; }

private:
    std::int64_t m_now = 1000000;
};
