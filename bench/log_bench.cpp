// The log at its "無制限" limit: ten million readings through INDataToTable
// with every filter off, into a real table file, with the grid's model
// following each append as the window wires it, and every row committed to
// the durable run file (WAL, a sync per commit) as the program does. Reports
// the rate at the start and at the end of the run and the process's memory
// afterwards; then the grid's model answering for the last row of the ten
// million.
//
// Run alone (it writes about half a gigabyte into a temporary folder and
// takes a minute or two):  /usr/bin/time -v build/bench/log_bench

#include "protocol/ReadingState.h"
#include "recording/LogTableModel.h"
#include "recording/MeasurementLog.h"
#include "store/LogTable.h"

#include "ProbeSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

namespace {

// DMM_LOG_BENCH_ROWS makes a short trial run possible.
const int kRows = qEnvironmentVariableIsSet("DMM_LOG_BENCH_ROWS") ? qEnvironmentVariableIntValue("DMM_LOG_BENCH_ROWS")
                                                                  : 10000000;
const int kSpan = std::max(1, kRows / 20); // rows over which the start and end rates are taken

struct Fixture
{
    QTemporaryDir dir;
    LogTable table;
    MeasurementLog log;
    std::unique_ptr<LogTableModel> model;
};
// The log starts a commit timer as in the window, which needs the main
// thread's event dispatcher: without an application object every start was
// refused with a warning. Declared first, so it outlives the fixture.
std::unique_ptr<QCoreApplication> g_app;
std::unique_ptr<Fixture> g_fixture; // removes its folder at exit

double statusMegabytes(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(std::string(key).size())) / 1024.0;
    return -1;
}

std::vector<CurrentReading> readings()
{
    std::vector<CurrentReading> out;
    const char *values[] = {"-0.123", "1.234", "12.34", "OL", "0.000", "399.9", "-3999", "4.000"};
    const char *units[] = {"mV", "k*", "#", "uA"};
    for (int i = 0; i < 16; ++i) {
        CurrentReading r;
        r.ReadingValueText = values[i % 8];
        r.ReadingModeText = i % 2 ? "AC" : "DC";
        r.ReadingUnitText = units[i % 4];
        r.ReadingAutoText = i % 3 ? "AUTO" : "MANU";
        r.ReadingNumber = float(i * 37 - 200);
        out.push_back(r);
    }
    return out;
}

Fixture &fixture()
{
    if (!g_fixture) {
        static int argc = 1;
        static char name[] = "log_bench";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            g_app = std::make_unique<QCoreApplication>(argc, argv);
        g_fixture = std::make_unique<Fixture>();
        // The run file goes to the benchmark's own folder, not the user's.
        qputenv("XDG_STATE_HOME", QFile::encodeName(g_fixture->dir.filePath(QStringLiteral("state"))));
        const QString path = g_fixture->dir.filePath(QStringLiteral("Bremladb.db"));
        LogTable::createFile(path, nullptr);
        g_fixture->table.open(path);
        g_fixture->log.setTable(&g_fixture->table);
        g_fixture->log.RepeatSet = false;
        g_fixture->log.RecordSI = false;
        g_fixture->log.limitessClick();
        g_fixture->model = std::make_unique<LogTableModel>(&g_fixture->table);
        QObject::connect(&g_fixture->log, &MeasurementLog::rowAppended, g_fixture->model.get(),
                         &LogTableModel::rowAppended);
    }
    return *g_fixture;
}

void BM_LogAppendTenMillion(benchmark::State &state)
{
    Fixture &f = fixture();
    const std::vector<CurrentReading> rs = readings();
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto spanStart = start;
        double spanCpuStart = cpuSeconds();
        const double cpuStart = spanCpuStart;
        double firstRate = 0, lastRate = 0, firstCpuRate = 0, lastCpuRate = 0;
        for (int i = 0; i < kRows; ++i) {
            f.log.INDataToTable(rs[i & 15]);
            if ((i + 1) % kSpan == 0) {
                const auto now = Clock::now();
                const double cpuNow = cpuSeconds();
                const double rate = kSpan / std::chrono::duration<double>(now - spanStart).count();
                const double cpuRate = kSpan / (cpuNow - spanCpuStart);
                if (i + 1 == kSpan) {
                    firstRate = rate;
                    firstCpuRate = cpuRate;
                }
                lastRate = rate;
                lastCpuRate = cpuRate;
                spanStart = now;
                spanCpuStart = cpuNow;
            }
        }
        f.log.commitRows(); // the last batch, as the commit timer would
        state.counters["cpu_rows_per_s"] = kRows / (cpuSeconds() - cpuStart);
        state.counters["cpu_first_5pct_rows_per_s"] = firstCpuRate;
        state.counters["cpu_last_5pct_rows_per_s"] = lastCpuRate;
        state.counters["cpu_last_vs_first"] = lastCpuRate / firstCpuRate;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["rows"] = double(f.table.count());
        state.counters["rows_per_s"] = kRows / seconds;
        state.counters["first_5pct_rows_per_s"] = firstRate;
        state.counters["last_5pct_rows_per_s"] = lastRate;
        state.counters["last_vs_first"] = lastRate / firstRate;
        state.counters["rss_MB"] = statusMegabytes("VmRSS:");
        state.counters["peak_rss_MB"] = statusMegabytes("VmHWM:");
        state.counters["run_file_MB"] = double(QFileInfo(f.table.runFileName()).size()
                                              + QFileInfo(f.table.runFileName() + QStringLiteral("-wal")).size())
            / 1048576.0;
        if (f.table.count() != kRows || f.model->rowCount() != kRows || f.log.loggingStopped())
            state.SkipWithError("the log did not take every reading");
    }
}
BENCHMARK(BM_LogAppendTenMillion)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The grid scrolled to the end: a fresh window read for the last row.
void BM_ModelLastRowOfTenMillion(benchmark::State &state)
{
    Fixture &f = fixture();
    if (f.table.count() < kRows) {
        state.SkipWithError("run BM_LogAppendTenMillion first");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double worst = 0;
    for (auto _ : state) {
        f.model->reload(); // an empty cache, as after the open command
        const auto start = Clock::now();
        const QVariant value = f.model->data(f.model->index(kRows - 1, LogTableModel::ColumnNo));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(value);
        if (value.toString() != QString::number(kRows))
            state.SkipWithError("wrong row");
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000.0;
    state.counters["rss_MB"] = statusMegabytes("VmRSS:");
}
BENCHMARK(BM_ModelLastRowOfTenMillion)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
