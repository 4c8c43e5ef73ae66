// Text export and report page rendering of long logs. The log is built once
// per process in a temporary folder as the program holds it: rows appended in
// this run, never committed.
#include "report/LogReport.h"
#include "files/LogDataExport.h"
#include "files/LogTextExport.h"
#include "store/LogTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

struct BenchLog
{
    QTemporaryDir dir;
    LogTable table;
    std::int64_t rows = 0;
};

// One row a second unless told otherwise: the million rows then span
// eleven days, twenty a second (a fast meter) fourteen hours of one day.
std::unique_ptr<BenchLog> makeLog(int rows, int perSecond = 1)
{
    static const char *const units[] = {"V", "mV", "k*", "#", "+A", "M*"};
    auto log = std::make_unique<BenchLog>();
    const QString path = log->dir.filePath(QStringLiteral("Bremladb.db"));
    QString error;
    if (!LogTable::createFile(path, &error) || !log->table.open(path))
        return nullptr;
    LogRow row;
    for (int i = 0; i < rows; ++i) {
        row.no = i + 1;
        const int second = i / perSecond;
        row.time = QStringLiteral("%1:%2:%3")
                       .arg(second / 3600 % 24, 2, 10, QLatin1Char('0'))
                       .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(second % 60, 2, 10, QLatin1Char('0'));
        row.dcac = i % 7 ? QStringLiteral("DC") : QStringLiteral("AC");
        row.value = QStringLiteral("%1%2.%3").arg(i % 3 ? "" : "-").arg(i % 400).arg(i % 1000, 3, 10, QLatin1Char('0'));
        row.nval = i;
        row.unit = QString::fromLatin1(units[i % 6]);
        row.autoText = i % 5 ? QStringLiteral("AUTO") : QStringLiteral("MANU");
        if (!log->table.appendRow(row))
            return nullptr;
    }
    log->rows = rows;
    // DMM_BENCH_TABLE_COPY=path keeps a table file of the same rows, so the
    // sqlite3 tool can export the same table for comparison.
    const QString copy = qEnvironmentVariable("DMM_BENCH_TABLE_COPY");
    if (!copy.isEmpty() && !log->table.copyTo(copy))
        return nullptr;
    return log;
}

BenchLog *millionRowLog()
{
    static std::unique_ptr<BenchLog> log = makeLog(1000000);
    return log.get();
}

void BM_TextExport(benchmark::State &state)
{
    BenchLog *log = millionRowLog();
    if (!log) {
        state.SkipWithError("could not build the log");
        return;
    }
    const QString out = log->dir.filePath(QStringLiteral("export.txt"));
    for (auto _ : state) {
        const auto result = LogTextExport::write(log->table, out);
        if (result.status != LogTextExport::Status::Saved) {
            state.SkipWithError("export failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * log->rows);
    state.counters["bytes"] = double(QFile(out).size());
}
BENCHMARK(BM_TextExport)->Unit(benchmark::kMillisecond)->UseRealTime();

BenchLog *millionRowDay()
{
    static std::unique_ptr<BenchLog> log = makeLog(1000000, 20);
    return log.get();
}

// The million rows as CSV (Arg 0) and JSON Lines (Arg 1), over eleven days
// (second Arg 0: the file is written twice, the first pass finding the
// midnights) or within one day (second Arg 1: once).
void BM_DataExport(benchmark::State &state)
{
    BenchLog *log = state.range(1) == 0 ? millionRowLog() : millionRowDay();
    if (!log) {
        state.SkipWithError("could not build the log");
        return;
    }
    const auto format = state.range(0) == 0 ? LogDataExport::Format::Csv : LogDataExport::Format::JsonLines;
    const QString out = log->dir.filePath(state.range(0) == 0 ? QStringLiteral("export.csv") : QStringLiteral("export.jsonl"));
    for (auto _ : state) {
        const auto result = LogDataExport::write(log->table, out, format, QDate::currentDate());
        if (result.status != LogTextExport::Status::Saved) {
            state.SkipWithError("export failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * log->rows);
    state.counters["bytes"] = double(QFile(out).size());
}
BENCHMARK(BM_DataExport)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// One preview page of a long log at screen resolution: the cost of showing
// a page must not grow with its position.
void BM_ReportPage(benchmark::State &state)
{
    BenchLog *log = millionRowLog();
    if (!log) {
        state.SkipWithError("could not build the log");
        return;
    }
    const LogReport report(log->table);
    // Arg 0: the first page; arg 1: a full page half a million rows in.
    const int page = state.range(0) == 0 ? 0 : report.pageCount() / 2;
    for (auto _ : state) {
        QImage image = report.pageImage(page, 96.0);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ReportPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv); // fonts for the page rendering
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
