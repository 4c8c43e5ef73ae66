/*
 * Supplies the system's monotonic clock in milliseconds: a hidden subclass reads std::chrono's
 * steady clock, and steady() returns one shared static instance.
 */
#include "acquisition/LinkClock.h"

#include <chrono>

namespace {

class SteadyClock : public LinkClock
{
public:
    std::int64_t nowMs() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

} // namespace

const LinkClock &LinkClock::steady()
{
    static const SteadyClock clock;
    return clock;
}
