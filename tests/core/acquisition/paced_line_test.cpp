// The simulator's line pacing on a clock of the test's own: bytes never leave
// ahead of the line speed, keep up with it on average, and a fast line is
// served by one write per wake-up rather than one wake-up per byte.
#include "acquisition/PacedLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using Ns = PacedLine::Nanoseconds;
constexpr Ns kStart = 7000000000LL;
constexpr Ns kMs = 1000000LL;

Ns byteTime(long baud)
{
    return 10LL * 1000000000LL / baud;
}

class FakeClock : public PacedLine::Clock
{
public:
    Ns time = kStart;
    Ns lateness = 0;       // every sleep overshoots its deadline by this much
    int stallAtSleep = -1; // that sleep ends `stall` later still (a suspended machine)
    Ns stall = 0;
    int stopAtSleep = -1;  // that sleep is cut short by a stop request
    int sleeps = 0;

    Ns now() override { return time; }
    bool sleepUntil(Ns deadline) override
    {
        ++sleeps;
        if (sleeps == stopAtSleep)
            return false;
        time = std::max(time, deadline) + lateness + (sleeps == stallAtSleep ? stall : 0);
        return true;
    }
};

struct Write
{
    Ns at;
    std::size_t size;
    int sleepsBefore;
};

struct LineRun
{
    std::vector<Write> writes;
    std::size_t bytes = 0;
    bool completed = true;
};

// Plays `frames` frames of `frameSize` bytes in bursts of `burst` bytes (a
// burst may span two frames), a frame starting at most every `interval`
// (0: back to back), as the simulator does.
LineRun play(FakeClock &clock, long baud, int frames, int frameSize, int burst, Ns interval = 0)
{
    LineRun run;
    PacedLine line(baud, clock, [&](const std::uint8_t *, std::size_t size) {
        run.writes.push_back({clock.now(), size, clock.sleeps});
        run.bytes += size;
    });
    std::vector<std::uint8_t> pending;
    for (int f = 0; f < frames && run.completed; ++f) {
        const Ns frameStart = line.lineFree();
        for (int b = 0; b < frameSize && run.completed; ++b) {
            pending.push_back(static_cast<std::uint8_t>(b));
            if (static_cast<int>(pending.size()) == burst) {
                run.completed = line.send(pending.data(), pending.size());
                pending.clear();
            }
        }
        if (interval > 0)
            line.quietUntil(frameStart + interval);
    }
    if (run.completed && !pending.empty())
        run.completed = line.send(pending.data(), pending.size());
    line.flush();
    return run;
}

// No write holds a burst before that burst's line time has come: burst j
// is due once the bytes of every burst before it have had their line time.
void expectNeverAhead(const LineRun &run, long baud, int burst)
{
    std::size_t sent = 0;
    for (const Write &w : run.writes) {
        sent += w.size;
        const std::size_t lastBurstStart = (sent - 1) / burst * burst;
        EXPECT_GE(w.at, kStart + static_cast<Ns>(lastBurstStart) * byteTime(baud))
            << "a write of " << w.size << " bytes, " << sent << " sent, at " << w.at - kStart << " ns";
    }
}

} // namespace

TEST(PacedLine, SlowLineSendsEveryBurstAtItsOwnTime)
{
    // At 2400 bit/s a byte takes 4.17 ms, longer than a wake-up tick: each
    // burst is a write of its own at exactly its due time.
    for (int burst : {1, 4}) {
        SCOPED_TRACE(burst);
        FakeClock clock;
        const LineRun run = play(clock, 2400, 2, 11, burst);
        EXPECT_EQ(run.bytes, 22u);
        ASSERT_EQ(run.writes.size(), static_cast<std::size_t>((22 + burst - 1) / burst));
        for (std::size_t k = 0; k < run.writes.size(); ++k) {
            EXPECT_EQ(run.writes[k].at, kStart + static_cast<Ns>(k) * burst * byteTime(2400)) << k;
            EXPECT_EQ(run.writes[k].size, std::min<std::size_t>(burst, 22 - k * burst)) << k;
        }
    }
}

TEST(PacedLine, FastLineWritesWhatIsDueOncePerWakeUpAtTheLineSpeed)
{
    struct Case
    {
        long baud;
        int burst;
        Ns lateness;
    };
    const Case cases[] = {
        {240000, 1, 0},   {240000, 1, 60000}, {240000, 7, 3 * kMs},
        {115200, 16, 0},  {4000000, 1, 0},    {4000000, 3, 200000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.baud << " bit/s, bursts of " << c.burst << ", wake-ups "
                                        << c.lateness << " ns late");
        FakeClock clock;
        clock.lateness = c.lateness;
        // One second of line time, in frames of 14 bytes sent back to back.
        const int frames = static_cast<int>(c.baud / 10 / 14);
        const LineRun run = play(clock, c.baud, frames, 14, c.burst);
        const Ns lineTime = static_cast<Ns>(run.bytes) * byteTime(c.baud);
        ASSERT_EQ(run.bytes, static_cast<std::size_t>(frames * 14));

        expectNeverAhead(run, c.baud, c.burst);
        // Keeps up: the last byte leaves within a wake-up of its line time.
        EXPECT_GE(run.writes.back().at, kStart + lineTime - c.burst * byteTime(c.baud));
        EXPECT_LE(run.writes.back().at, kStart + lineTime + PacedLine::kTick + c.lateness);
        // One write per wake-up, wake-ups a tick apart or more: about a
        // thousand a second, however many bytes.
        EXPECT_LE(run.writes.size(), static_cast<std::size_t>(lineTime / PacedLine::kTick + 2));
        EXPECT_LE(clock.sleeps, static_cast<int>(lineTime / PacedLine::kTick + 2));
        for (std::size_t k = 1; k < run.writes.size(); ++k)
            ASSERT_GE(run.writes[k].at - run.writes[k - 1].at, PacedLine::kTick) << k;
    }
}

TEST(PacedLine, ShortStallsAreCaughtUpLongOnesAreNot)
{
    struct Case
    {
        Ns stall;
        std::size_t firstWriteAfter; // bytes in the first write after the stall
    };
    // 240000 bit/s: 24 bytes a millisecond. Stalled 50 ms, the line sends
    // what it owes (and the tick's worth it waited for); stalled a second
    // (a suspended machine), it goes on from the present, one byte at a time
    // as before, rather than pouring out a second of bytes at once.
    const Case cases[] = {{50 * kMs, 1224}, {1000 * kMs, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stall);
        FakeClock clock;
        clock.stallAtSleep = 100;
        clock.stall = c.stall;
        const LineRun run = play(clock, 240000, 400, 14, 1);
        const auto after = std::find_if(run.writes.begin(), run.writes.end(),
                                        [](const Write &w) { return w.sleepsBefore >= 100; });
        ASSERT_NE(after, run.writes.end());
        EXPECT_NEAR(static_cast<double>(after->size), static_cast<double>(c.firstWriteAfter), 2.0);
        EXPECT_EQ(run.bytes, 400u * 14u);
    }
}

TEST(PacedLine, FrameIntervalKeepsTheLineQuietBetweenFrames)
{
    for (long baud : {2400L, 240000L}) {
        SCOPED_TRACE(baud);
        FakeClock clock;
        const LineRun run = play(clock, baud, 5, 14, 1, 250 * kMs);
        ASSERT_EQ(run.bytes, 70u);
        // The first byte of frame k leaves at k x 250 ms, the rest of the
        // frame within its own line time after it.
        std::size_t sent = 0;
        for (const Write &w : run.writes) {
            const Ns frameStart = kStart + static_cast<Ns>(sent / 14) * 250 * kMs;
            const Ns inFrame = static_cast<Ns>(sent % 14) * byteTime(baud);
            EXPECT_GE(w.at, frameStart + inFrame) << sent;
            EXPECT_LE(w.at, frameStart + inFrame + PacedLine::kTick) << sent;
            sent += w.size;
        }
        // A frame takes 0.6 ms at 240000 bit/s: its first byte leaves on the
        // wake-up at its start, the rest together on the next.
        if (baud == 240000)
            EXPECT_EQ(run.writes.size(), 10u);
    }
}

TEST(PacedLine, AStopRequestEndsTheSending)
{
    FakeClock clock;
    clock.stopAtSleep = 3;
    const LineRun run = play(clock, 2400, 10, 14, 1);
    EXPECT_FALSE(run.completed);
    EXPECT_EQ(clock.sleeps, 3);
    EXPECT_EQ(run.bytes, 3u); // the byte due at once and one after each finished sleep
}
