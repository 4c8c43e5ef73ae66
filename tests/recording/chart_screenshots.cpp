// Renders the main window with the trend chart in the states worth looking
// at and writes one PNG per state into the folder given as the first argument
// (default "."). Run it under a real X server (Xvfb) so the fonts are those
// the program shows: xvfb-run -a build/tests/recording/chart_screenshots DIR
#include "acquisition/FrameEncoder.h"
#include "app/TFCOMM.h"
#include "display/MeterDecoder.h"
#include "recording/TrendChart.h"
#include "store/LogTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

std::string frame(int count)
{
    FrameEncoder::AldaDisplay d;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", std::abs(count));
    d.digits = digits;
    d.minus = count < 0;
    d.dc = true;
    d.volt = true;
    d.autoRange = true;
    d.point = 1;
    return FrameEncoder::frameHexOf(FrameEncoder::encodeAlda(d));
}

void settle()
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 150) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// 349 readings of a slowly drifting voltage with some ripple: four pages.
void measure(TFCOMM &w)
{
    for (int i = 1; i < 350; ++i) {
        const double v = 2600 * std::sin(i / 40.0) + 300 * std::sin(i / 3.0);
        w.decoder()->LcdDisplayAlda(frame(static_cast<int>(std::lround(v))));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).absolutePath() : QDir::currentPath());
    QDir().mkpath(out.path());

    // The window opens the log table "Bremladb" in the working directory.
    QTemporaryDir work;
    QString error;
    if (!work.isValid() || !QDir::setCurrent(work.path())
        || !LogTable::createFile(work.filePath(QStringLiteral("Bremladb.db")), &error)) {
        std::fprintf(stderr, "cannot prepare a log table: %s\n", qPrintable(error));
        return 1;
    }

    auto shoot = [&](const char *name, const std::function<void(TFCOMM &, TrendChart &)> &setUp) {
        TFCOMM w;
        w.show();
        settle();
        measure(w);
        setUp(w, *w.chart());
        settle();
        const QString path = out.filePath(QString::fromLatin1(name));
        if (!w.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
        std::printf("%s\n", qPrintable(path));
    };
    auto middlePage = [](TrendChart &chart) {
        chart.BtFirstClick();
        chart.BtNextClick();
    };

    shoot("chart-area-last-page.png", [](TFCOMM &, TrendChart &) {});
    shoot("chart-area-middle-page.png", [&](TFCOMM &, TrendChart &chart) { middlePage(chart); });
    shoot("chart-line-middle-page.png", [&](TFCOMM &, TrendChart &chart) {
        chart.FillClick();
        middlePage(chart);
    });
    shoot("chart-line-last-page.png", [](TFCOMM &, TrendChart &chart) {
        chart.FillClick();
        chart.BTlastClick();
    });
    shoot("chart-enlarged.png", [](TFCOMM &, TrendChart &chart) { chart.TbFdClick(); });
    shoot("chart-enlarged-large-window.png", [](TFCOMM &w, TrendChart &chart) {
        w.resize(1100, 700);
        settle();
        chart.TbFdClick();
    });
    QDir::setCurrent(QDir::tempPath());
    return 0;
}
