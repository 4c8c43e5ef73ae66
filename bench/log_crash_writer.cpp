// The two halves of a kill trial (bench/kill_trials.sh).
//
//   log-crash-writer write TABLE RATE   logs RATE readings a second through the
//       measurement log into TABLE, with the program's commit timer, each
//       reading's value text the wall-clock millisecond it was logged at;
//       prints "ready" once the first rows are committed, then runs until killed.
//   log-crash-writer check KILL_MS      what the next start finds: the one run
//       file left behind, its rows numbered 1..n without a gap, and how long
//       before KILL_MS the last recovered row was logged. Exit 0 when every
//       row logged at least a second before the kill is there.
#include "protocol/ReadingState.h"
#include "recording/MeasurementLog.h"
#include "store/LogTable.h"
#include "store/RunFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {

int write(const QString &tablePath, int rate)
{
    LogTable table;
    if (!table.open(tablePath)) {
        std::fprintf(stderr, "%s\n", qPrintable(table.lastError()));
        return 1;
    }
    MeasurementLog log;
    log.setTable(&table);
    log.RepeatSet = false;
    log.limitessClick();

    QElapsedTimer clock;
    clock.start();
    qint64 logged = 0;
    bool announced = false;
    CurrentReading reading;
    reading.ReadingModeText = "DC";
    reading.ReadingUnitText = "mV";
    reading.ReadingAutoText = "AUTO";
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Catch up with the rate, whatever the timer's jitter.
        const qint64 due = clock.elapsed() * rate / 1000;
        for (; logged < due; ++logged) {
            reading.ReadingValueText = std::to_string(QDateTime::currentMSecsSinceEpoch());
            reading.ReadingNumber = float(logged % 4000);
            log.INDataToTable(reading);
        }
        if (!announced && !table.runFileName().isEmpty()) {
            announced = true;
            std::printf("ready %s\n", qPrintable(table.runFileName()));
            std::fflush(stdout);
        }
    });
    tick.start(1);
    return QCoreApplication::exec();
}

int check(qint64 killMs)
{
    const QList<RunFiles::Run> runs = RunFiles::unsaved();
    if (runs.size() != 1) {
        std::printf("FAIL: %lld run files offered, expected 1\n", static_cast<long long>(runs.size()));
        return 1;
    }
    LogTable rows;
    if (!rows.openRun(runs[0].path)) {
        std::printf("FAIL: %s\n", qPrintable(rows.lastError()));
        return 1;
    }
    const std::int64_t n = rows.count();
    std::vector<LogRow> chunk;
    qint64 lastMs = 0;
    for (std::int64_t at = 0; at < n; at += 4096) {
        if (!rows.readRows(at, 4096, chunk)) {
            std::printf("FAIL: %s\n", qPrintable(rows.lastError()));
            return 1;
        }
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            if (chunk[i].no != at + std::int64_t(i) + 1) {
                std::printf("FAIL: row %lld is numbered %d\n", static_cast<long long>(at + i + 1), chunk[i].no);
                return 1;
            }
            lastMs = chunk[i].value.toLongLong();
        }
    }
    rows.close();
    RunFiles::remove(runs[0].path);
    const qint64 gap = killMs - lastMs;
    // Rows are logged every millisecond: the one after the last recovered
    // row was logged about a millisecond after it.
    const bool ok = n > 0 && gap <= 1000;
    std::printf("%s: %lld rows recovered, the last logged %lld ms before the kill\n", ok ? "ok" : "FAIL",
                static_cast<long long>(n), static_cast<long long>(gap));
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("write"))
        return write(args[2], args[3].toInt());
    if (args.size() == 3 && args[1] == QLatin1String("check"))
        return check(args[2].toLongLong());
    std::fprintf(stderr, "usage: log-crash-writer write TABLE RATE | check KILL_MS\n");
    return 2;
}
