// The trend chart under a long measurement: one reading appended while the
// chart follows its last page, and a page change, at 100 and at 10 million
// points, with the memory the chart holds for them.
#include "chart/TrendChart.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmRSS:" && status >> value)
            return value;
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

double reading(std::int64_t i)
{
    return std::round(2600 * std::sin(double(i) / 40.0) + 300 * std::sin(double(i) / 3.0));
}

// The decoders' tail: Series1, the follow with Bt10's caption, Series2.
void tail(TrendChart &chart, double value)
{
    chart.appendSeries1(value);
    if (chart.pager().followLastPage())
        chart.followLastPage();
    chart.appendSeries2(value);
}

struct Filled
{
    std::unique_ptr<TrendChart> chart;
    long rssGrowthKb = 0;
};

// One chart filled through the tail, kept for every benchmark that needs it.
Filled &filledChart(std::int64_t points)
{
    static std::map<std::int64_t, Filled> charts;
    Filled &f = charts[points];
    if (!f.chart) {
        const long before = residentKilobytes();
        f.chart = std::make_unique<TrendChart>();
        f.chart->resize(320, 233);
        for (std::int64_t i = 1; i < points; ++i)
            tail(*f.chart, reading(i));
        QCoreApplication::processEvents();
        f.rssGrowthKb = residentKilobytes() - before;
    }
    return f;
}

void report(benchmark::State &state, std::vector<double> &micros)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["max_us"] = micros.back();
}

// Appending one reading while following the last page. At 100 points the
// chart is cleared and refilled to 100 points (untimed) every 100 readings,
// so every timed reading meets a chart of 100 to 200 points. With the
// argument 1 the coalesced replot that follows each reading is timed too.
void BM_AppendFollowing(benchmark::State &state)
{
    const std::int64_t points = state.range(0);
    const bool withReplot = state.range(1) != 0;
    TrendChart &chart = *filledChart(points).chart;
    chart.BTlastClick();
    std::vector<double> micros;
    std::int64_t i = chart.data().count(0);
    for (auto _ : state) {
        if (points <= 100 && chart.data().count(0) >= 2 * points) {
            chart.BtNewClick();
            for (std::int64_t k = 1; k < points; ++k)
                tail(chart, reading(k));
            QCoreApplication::processEvents();
        }
        const auto start = Clock::now();
        tail(chart, reading(++i));
        if (withReplot)
            QCoreApplication::processEvents();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        state.SetIterationTime(us / 1e6);
        micros.push_back(us);
    }
    report(state, micros);
    state.counters["points"] = double(chart.data().count(0));
    state.counters["chart_MB"] = double(chart.memoryBytes()) / 1e6;
}
BENCHMARK(BM_AppendFollowing)
    ->ArgsProduct({{100, 10000000}, {0, 1}})
    ->ArgNames({"points", "replot"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The same with every point on one page (the largest page size, 99,999,999):
// the plot holds the page as runs of extremes, so a reading still costs
// the same, and so does its redraw.
void BM_AppendFollowingOnePage(benchmark::State &state)
{
    const bool withReplot = state.range(0) != 0;
    TrendChart &chart = *filledChart(10000000).chart;
    chart.findChild<QLineEdit *>(QStringLiteral("Maxrecord"))->setText(QStringLiteral("99999999"));
    chart.BTlastClick();
    QCoreApplication::processEvents();
    std::vector<double> micros;
    std::int64_t i = chart.data().count(0);
    for (auto _ : state) {
        const auto start = Clock::now();
        tail(chart, reading(++i));
        if (withReplot)
            QCoreApplication::processEvents();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        state.SetIterationTime(us / 1e6);
        micros.push_back(us);
    }
    report(state, micros);
    state.counters["plotted"] = double(chart.seriesGraph(chart.shownSeries())->data()->size());
    state.counters["chart_MB"] = double(chart.memoryBytes()) / 1e6;
    chart.findChild<QLineEdit *>(QStringLiteral("Maxrecord"))->setText(QStringLiteral("100"));
}
BENCHMARK(BM_AppendFollowingOnePage)
    ->ArgsProduct({{0, 1}})
    ->ArgNames({"replot"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A page change (alternately Previous and Next, away from the last page):
// the pager, Bt10, and the page's points handed to the plot; with the
// argument 1 the chart is also redrawn at once.
void BM_PageChange(benchmark::State &state)
{
    const std::int64_t points = state.range(0);
    const bool withReplot = state.range(1) != 0;
    TrendChart &chart = *filledChart(points).chart;
    chart.BTlastClick();
    chart.BTPreviousClick();
    std::vector<double> micros;
    bool back = true;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (back)
            chart.BTPreviousClick();
        else
            chart.BtNextClick();
        if (withReplot)
            chart.refreshNow();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        back = !back;
        state.SetIterationTime(us / 1e6);
        micros.push_back(us);
    }
    report(state, micros);
    state.counters["page"] = double(chart.pager().page());
}
BENCHMARK(BM_PageChange)
    ->ArgsProduct({{100000, 10000000}, {0, 1}})
    ->ArgNames({"points", "replot"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Memory held by the chart for 10 million points: its own count of bytes,
// and the growth of the process's resident memory while it was filled.
void BM_MemoryAtTenMillion(benchmark::State &state)
{
    Filled &f = filledChart(10000000);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.chart->memoryBytes());
    state.counters["chart_MB"] = double(f.chart->memoryBytes()) / 1e6;
    state.counters["rss_growth_MB"] = double(f.rssGrowthKb) / 1024.0;
    state.counters["points"] = double(f.chart->data().count(0));
}
BENCHMARK(BM_MemoryAtTenMillion)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
