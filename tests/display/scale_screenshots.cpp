// Renders the main window with the analog scale in the states worth looking
// at and writes one PNG per state into the folder given as the first argument
// (default "."). Run it under a real X server (Xvfb) so the fonts are those
// the program shows: xvfb-run -a build/tests/display/scale_screenshots DIR
#include "acquisition/FrameEncoder.h"
#include "app/TFCOMM.h"
#include "display/AnalogScale.h"
#include "display/MeterDecoder.h"
#include "recording/LimitControls.h"
#include "store/LogTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

std::string frame(const char *digits, bool minus = false, bool hertz = false)
{
    FrameEncoder::AldaDisplay d;
    d.digits = digits;
    d.minus = minus;
    d.dc = !hertz;
    d.volt = !hertz;
    d.hertz = hertz;
    d.autoRange = true;
    d.point = hertz ? 0 : 1;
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

void setLimit(LimitControls *limits, bool upper, const char *text, bool active)
{
    QLineEdit *field = upper ? limits->Setmax() : limits->SetMin();
    QCheckBox *box = upper ? limits->SetMaxB() : limits->SetMinB();
    field->setText(QString::fromLatin1(text));
    if (box->isChecked() != active)
        box->click();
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

    auto shoot = [&](const char *name, const std::function<void(TFCOMM &)> &setUp) {
        TFCOMM w;
        w.show();
        settle();
        setUp(w);
        settle();
        const QString path = out.filePath(QString::fromLatin1(name));
        if (!w.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
        std::printf("%s\n", qPrintable(path));
    };

    shoot("scale-zero.png", [](TFCOMM &) {});
    shoot("scale-full-positive.png", [](TFCOMM &w) { w.decoder()->LcdDisplayAlda(frame(" 0L ")); });
    shoot("scale-full-negative.png", [](TFCOMM &w) { w.decoder()->LcdDisplayAlda(frame(" 0L ", true)); });
    shoot("scale-limits.png", [](TFCOMM &w) {
        setLimit(w.limitControls(), true, "3001", true);
        setLimit(w.limitControls(), false, "-1999", true);
        w.decoder()->LcdDisplayAlda(frame("1234"));
    });
    shoot("scale-frequency.png", [](TFCOMM &w) { w.decoder()->LcdDisplayAlda(frame("2500", false, true)); });
    shoot("scale-alarm.png", [](TFCOMM &w) {
        setLimit(w.limitControls(), true, "3001", true);
        w.decoder()->LcdDisplayAlda(frame("3456"));
    });
    shoot("scale-large-window.png", [](TFCOMM &w) {
        w.resize(1280, 800);
        settle();
        setLimit(w.limitControls(), true, "2501", true);
        w.decoder()->LcdDisplayAlda(frame("1875", true));
    });
    // Widths at which the "0" of the face comes where the caption "x100" sits.
    for (int width : {850, 880, 930}) {
        const std::string name = "scale-window-" + std::to_string(width) + ".png";
        shoot(name.c_str(), [width](TFCOMM &w) {
            w.resize(width, w.height());
            settle();
            w.decoder()->LcdDisplayAlda(frame("0250"));
        });
    }
    QDir::setCurrent(QDir::tempPath());
    return 0;
}
