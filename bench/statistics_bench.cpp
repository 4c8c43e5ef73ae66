// What keeping the statistics costs per reading: the span's figures (value
// read from its text with the prefix applied, Welford's update, extremes,
// limits and the time beyond them), a log row's figures in its unit's group,
// and both together as the window's statistics take every reading (the
// clock included). Readings vary as a meter's do: runs of one unit with
// ranges changing, overloads now and then, the limits on.
//
//   cmake --build build --target statistics_bench && build/bench/statistics_bench
#include "protocol/ReadingState.h"
#include "recording/MeasurementStatistics.h"
#include "recording/StatisticsFigures.h"
#include "store/LogTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

struct Sample
{
    CurrentReading reading;
    std::string time;
};

const std::vector<Sample> &samples()
{
    static const std::vector<Sample> all = [] {
        std::vector<Sample> out;
        std::mt19937 rng(1);
        const char *const units[] = {"V", "mV", "k*", "M*", "uA", "#", "Hz"};
        int unit = 0;
        for (int i = 0; i < 4096; ++i) {
            if (i % 512 == 0)
                unit = int(rng() % 7);
            Sample s;
            const int counts = 1000 + int(rng() % 2000);
            char value[16];
            if (rng() % 100 == 0)
                std::snprintf(value, sizeof value, "0.L");
            else
                std::snprintf(value, sizeof value, "%d.%03d", counts / 1000, counts % 1000);
            s.reading.ReadingValueText = value;
            s.reading.ReadingUnitText = units[unit];
            s.reading.ReadingModeText = "DC";
            s.reading.ReadingAutoText = "AUTO";
            s.reading.ReadingNumber = float(counts);
            char time[16];
            std::snprintf(time, sizeof time, "%02d:%02d:%02d", 10 + i / 3600, i / 60 % 60, i % 60);
            s.time = time;
            out.push_back(std::move(s));
        }
        return out;
    }();
    return all;
}

const Limits::Settings kLimits{2500.0f, 1200.0f, true, true};

LogRowView rowOf(const Sample &s, int no)
{
    const CurrentReading &r = s.reading;
    return LogRowView{no, s.time, r.ReadingModeText, r.ReadingValueText, r.ReadingNumber, r.ReadingUnitText,
                      r.ReadingAutoText};
}

void SpanReading(benchmark::State &state)
{
    const auto &all = samples();
    Statistics::SpanFigures span;
    std::size_t i = 0;
    std::int64_t t = 0;
    for (auto _ : state) {
        const CurrentReading &r = all[i].reading;
        span.addReading(r.ReadingValueText, r.ReadingUnitText, r.ReadingModeText, r.ReadingNumber, kLimits, t += 250,
                        std::int64_t(i));
        if (++i == all.size())
            i = 0;
    }
    benchmark::DoNotOptimize(span.figures().mean);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SpanReading);

void LogRow(benchmark::State &state)
{
    const auto &all = samples();
    Statistics::LogFigures log;
    std::size_t i = 0;
    int no = 0;
    for (auto _ : state) {
        log.addRow(rowOf(all[i], ++no), kLimits);
        if (++i == all.size())
            i = 0;
    }
    benchmark::DoNotOptimize(log.rows());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LogRow);

// As the window's statistics take a reading the log made a row of: the
// span, the whole log's group, the system clock for the arrival time.
void LoggedReading(benchmark::State &state)
{
    const auto &all = samples();
    MeasurementStatistics statistics(nullptr);
    statistics.setLimits(kLimits);
    std::size_t i = 0;
    int no = 0;
    for (auto _ : state) {
        const LogRowView row = rowOf(all[i], ++no);
        statistics.readingTaken(all[i].reading, &row);
        if (++i == all.size())
            i = 0;
    }
    benchmark::DoNotOptimize(statistics.revision());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LoggedReading);

} // namespace
