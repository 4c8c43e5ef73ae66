// The real main window under a live stream, for bench/window_cpu.sh: opens
// the window offscreen in a scratch folder with an empty log table, points
// COM1 at DEVICE, clicks "接続" and lets the event loop run for SECONDS.
// Prints the process's CPU time over that stretch, the frames decoded, the
// rows in the log grid and how late a 100 ms timer ran at worst (the
// window's responsiveness).
#include "widgets/ClickPanel.h"
#include "acquisition/MeterSession.h"
#include "app/TFCOMM.h"
#include "recording/LogTableModel.h"
#include "serial/TSerialDriver.h"
#include "store/LogTable.h"

#include "ProbeSupport.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <QPaintEvent>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// With DMM_PAINT_STATS set, counts the paint events each widget gets and the
// area they cover, the window's repaint passes and the timers that fire:
// what a frame costs in painting and wake-ups, piece by piece.
class PaintCounter : public QObject
{
public:
    struct Tally {
        long events = 0;
        long long pixels = 0;
    };
    std::map<std::string, Tally> tallies;
    bool counting = false;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (counting && event->type() == QEvent::Timer) {
            std::string name = "(timer) " + std::string(watched->metaObject()->className());
            if (!watched->objectName().isEmpty())
                name += " " + watched->objectName().toStdString();
            else if (watched->parent())
                name += " in " + std::string(watched->parent()->metaObject()->className());
            ++tallies[name].events;
        }
        if (counting && event->type() == QEvent::UpdateRequest && watched->isWidgetType())
            ++tallies["(window repaint passes)"].events;
        if (counting && event->type() == QEvent::Paint && watched->isWidgetType()) {
            const auto *paint = static_cast<QPaintEvent *>(event);
            std::string name = watched->metaObject()->className();
            if (!watched->objectName().isEmpty())
                name += " " + watched->objectName().toStdString();
            Tally &t = tallies[name];
            ++t.events;
            for (const QRect &r : paint->region())
                t.pixels += qint64(r.width()) * r.height();
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: window-load-probe DEVICE SECONDS [MODEL]\n");
        return 2;
    }
    offscreenUnlessAsked();
    QApplication app(argc, argv);
    const QString device = QString::fromLocal8Bit(argv[1]);
    const int seconds = std::max(1, std::atoi(argv[2]));

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QString error;
    if (!LogTable::createFile(dir.filePath(QStringLiteral("Bremladb.db")), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    TSerialDriver::setPortDevice(1, device);
    Options options;
    if (argc > 3)
        options.model = ModelVariant::fromNames({QString::fromLocal8Bit(argv[3])}).value_or(options.model);

    // Messages go to standard error here: a box would stop the measurement.
    TFCOMM window(options);
    window.show();
    window.BTCon1Click();

    // The event loop's lateness; every tenth tick also notes the CPU time
    // of the second gone by.
    std::vector<double> perSecond;
    double cpuAtSecond = 0;
    LatenessWatchdog watchdog([&](int ticks) {
        if (ticks % 10 == 0) {
            const double now = cpuSeconds();
            perSecond.push_back(now - cpuAtSecond);
            cpuAtSecond = now;
        }
    });
    // Each time the event loop goes to sleep it will be woken again: the
    // number of wake-ups a second.
    long sleeps = 0;
    bool countingSleeps = false;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] {
        if (countingSleeps)
            ++sleeps;
    });

    PaintCounter paints;
    if (!qEnvironmentVariableIsEmpty("DMM_PAINT_STATS"))
        app.installEventFilter(&paints);

    double cpuAtStart = 0;
    QTimer::singleShot(1000, [&] { // after start-up and the connect
        cpuAtStart = cpuSeconds();
        cpuAtSecond = cpuAtStart;
        paints.counting = true;
        countingSleeps = true;
        watchdog.start();
    });
    QElapsedTimer wall;
    QTimer::singleShot(1000, [&] { wall.start(); });
    // exit, not quit: quit would close the window (and its log) first.
    QTimer::singleShot(1000 + seconds * 1000, &app, [] { QCoreApplication::exit(0); });
    app.exec();

    const double cpu = cpuSeconds() - cpuAtStart;
    const double elapsed = wall.elapsed() / 1000.0;
    // This machine's speed may change from second to second (a shared host);
    // the median second shows the program's own cost through that noise.
    std::vector<double> sorted = perSecond;
    std::sort(sorted.begin(), sorted.end());
    const double medianSecond = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    std::printf("wall %.1f s, cpu %.2f s = %.2f%% of one core (median second %.2f%%), "
                "frames decoded %llu (%.0f/s), log rows %d, event-loop wake-ups %.0f/s, "
                "worst event-loop delay %lld ms, connected %s\n",
                elapsed, cpu, 100.0 * cpu / elapsed, 100.0 * medianSecond,
                static_cast<unsigned long long>(window.session()->framesDecoded()),
                window.session()->framesDecoded() / (elapsed + 1.0),
                window.logModel()->rowCount(), sleeps / elapsed, static_cast<long long>(watchdog.worstLateMs()),
                window.COMM2()->Connected() ? "yes" : "no");
    // The seconds in order, for bench/window_cpu.sh to set beside the
    // machine's speed in the same seconds.
    std::printf("seconds (ms):");
    for (double ms : perSecond)
        std::printf(" %.2f", 1e3 * ms);
    std::printf("\n");
    for (const auto &[name, tally] : paints.tallies)
        std::printf("  %-44s %7.1f /s %10.0f px/s\n", name.c_str(), tally.events / elapsed,
                    tally.pixels / elapsed);
    window.BtExit1Click();
    return 0;
}
