// The real main window started on a log table of ten million rows with the
// window 統計 open, for bench/statistics_rebuild.sh: how long the whole-log
// figures take to be read in the background, and how responsive the window
// stays meanwhile (the worst lateness of a 100 ms timer) while a meter's
// readings keep arriving and being logged.
//
//   statistics-rebuild-probe TABLE [ROWS]
//
// TABLE is made with ROWS rows (10,000,000) unless it already holds them,
// so runs after the first only measure.
#include "protocol/FrameEncoder.h"
#include "acquisition/MeterSession.h"
#include "app/TFCOMM.h"
#include "recording/MeasurementStatistics.h"
#include "recording/StatisticsFigures.h"
#include "windows/StatisticsWindow.h"
#include "store/LogTable.h"

#include "ProbeSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

std::int64_t rowsIn(const QString &path)
{
    if (!QFileInfo::exists(path))
        return -1;
    sqlite3 *db = nullptr;
    std::int64_t rows = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM log", -1, &s, nullptr) == SQLITE_OK
            && sqlite3_step(s) == SQLITE_ROW)
            rows = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return rows;
}

// A day of a meter in use, a reading a second over and over: DC volts with
// overloads now and then, resistances, temperatures.
bool makeTable(const QString &path, std::int64_t rows)
{
    QFile::remove(path);
    QString error;
    if (!LogTable::createFile(path, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO log VALUES(?1, ?2, ?3, ?4, ?5, ?6, 'AUTO')", -1, &insert, nullptr);
    std::uint32_t seed = 1;
    for (std::int64_t i = 0; i < rows; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int second = int((9 * 3600 + i) % 86400);
        char time[16], value[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", second / 3600, second / 60 % 60, second % 60);
        const int phase = int(i / 100000 % 3);
        const char *unit = phase == 0 ? "V" : phase == 1 ? "k*" : "#";
        const char *mode = phase == 0 ? "DC" : "";
        int counts = (phase == 0 ? 1234 : phase == 1 ? 3300 : 250) + int(seed >> 28) - 8;
        if (phase == 0 && seed % 997 == 0) {
            std::snprintf(value, sizeof value, "0.L");
            counts = 4001;
        } else if (phase == 2) {
            std::snprintf(value, sizeof value, "%d", counts);
        } else {
            std::snprintf(value, sizeof value, "%d.%03d", counts / 1000, counts % 1000);
        }
        sqlite3_bind_int64(insert, 1, i + 1);
        sqlite3_bind_text(insert, 2, time, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, mode, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, value, -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 5, counts);
        sqlite3_bind_text(insert, 6, unit, -1, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            return false;
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: statistics-rebuild-probe TABLE [ROWS]\n");
        return 2;
    }
    offscreenUnlessAsked();
    QApplication app(argc, argv);
    const QString table = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const std::int64_t rows = argc > 2 ? std::atoll(argv[2]) : 10000000;

    if (rowsIn(table) != rows) {
        std::printf("making %s with %lld rows...\n", qPrintable(table), static_cast<long long>(rows));
        std::fflush(stdout);
        QElapsedTimer making;
        making.start();
        if (!makeTable(table, rows))
            return 1;
        std::printf("made in %.1f s\n", making.elapsed() / 1000.0);
    }

    // The window finds its table in its working directory.
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    if (!QFile::link(table, dir.filePath(QStringLiteral("Bremladb.db"))))
        return 1;

    const double cpuAtStart = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    TFCOMM window;
    const qint64 openedMs = wall.elapsed();
    window.show();
    window.Statistics1Click();
    MeasurementStatistics &statistics = *window.statistics();
    if (!statistics.rebuilding()) {
        std::fprintf(stderr, "no rebuild under way: %s\n", qPrintable(statistics.rebuildError()));
        return 1;
    }

    // A meter's readings keep arriving, twenty a second, and are logged.
    int frame = 0;
    QTimer meter;
    QObject::connect(&meter, &QTimer::timeout, [&] {
        const char *digits[] = {"1234", "1236", "1238", "1235"};
        const FrameEncoder::Bytes bytes = FrameEncoder::encodeAlda(
            {.digits = digits[frame++ % 4], .point = 2, .dc = true, .autoRange = true, .volt = true});
        window.session()->receive(bytes.data(), bytes.size());
    });
    meter.start(50);

    // A coarse 100 ms timer like the window's own: its worst lateness is the
    // longest the event loop was kept from the user.
    bool progressSeen = false;
    LatenessWatchdog watchdog(
        [&](int) { progressSeen = progressSeen || window.statisticsWindow()->progress()->isVisible(); });
    watchdog.start();

    qint64 doneMs = -1;
    QObject::connect(&statistics, &MeasurementStatistics::rebuildFinished, [&] {
        doneMs = wall.elapsed();
        // A second more of the window with the figures in place.
        QTimer::singleShot(1000, &app, [] { QCoreApplication::exit(0); });
    });
    app.exec();

    window.statisticsWindow()->refresh();
    const Statistics::LogFigures log = statistics.wholeLog();
    std::uint64_t values = 0;
    for (const auto &g : log.groups())
        values += g.figures.count + g.figures.overloads + g.figures.withoutNumber;
    std::printf("table open (on the window's thread, before the rebuild starts) %.2f s\n", openedMs / 1000.0);
    std::printf("whole-log figures of %lld rows ready %.2f s after the table was open "
                "(%.2f s after start), %s\n",
                static_cast<long long>(rows), (doneMs - openedMs) / 1000.0, doneMs / 1000.0,
                statistics.rebuildError().isEmpty() ? "no error" : qPrintable(statistics.rebuildError()));
    std::printf("rows in the figures %llu (the table's %lld and %llu logged meanwhile), %zu units\n",
                static_cast<unsigned long long>(log.rows()), static_cast<long long>(rows),
                static_cast<unsigned long long>(log.rows() - std::uint64_t(rows)), log.groups().size());
    std::printf("worst event-loop delay %lld ms over %d ticks of 100 ms; progress shown: %s; "
                "process cpu %.2f s\n",
                static_cast<long long>(watchdog.worstLateMs()), watchdog.ticks(), progressSeen ? "yes" : "no",
                cpuSeconds() - cpuAtStart);
    window.BtExit1Click();
    return statistics.rebuildError().isEmpty() && values == log.rows() ? 0 : 1;
}
