// Renders the analog scale in the states worth looking at and writes one PNG
// per state into the folder given as the first argument (default ".").
// Run it under a real X server (Xvfb) to see the fonts as the window does.
#include "display/AnalogScale.h"
#include "display/ReadingState.h"
#include "display/ScaleBackdrop.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>
#include <functional>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    QDir().mkpath(out.path());

    ReadingState state;
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, QColor(192, 221, 248));
    window.setPalette(pal);
    window.resize(330, 150);
    auto *backdrop = new ScaleBackdrop(&window);
    backdrop->setGeometry(10, 13, 316, 132);
    auto *scale = new AnalogScale(state, &window);
    scale->setGeometry(6, 5, 318, 137);
    window.show();

    auto shoot = [&](const char *name, const std::function<void()> &setUp) {
        state = ReadingState();
        scale->setAlarmVisible(false);
        scale->setDataIndicator(false);
        setUp();
        app.processEvents();
        const QString path = out.filePath(QString::fromLatin1(name));
        if (!window.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
        std::printf("%s\n", qPrintable(path));
    };

    shoot("scale-zero.png", [&] {
        scale->KDsetup(1);
        scale->KDrun(400);
    });
    shoot("scale-full-positive.png", [&] {
        scale->KDsetup(1);
        scale->setDataIndicator(true);
        scale->KDrun(800);
    });
    shoot("scale-full-negative.png", [&] {
        scale->KDsetup(1);
        scale->setDataIndicator(true);
        scale->KDrun(0);
    });
    shoot("scale-limits.png", [&] {
        state.UpperLimit = 2999.0f;
        state.SetMaxB = true;
        state.LowerLimit = -1501.0f;
        state.SetMinB = true;
        scale->KDsetup(1);
        scale->setDataIndicator(true);
        scale->KDrun(400 + 123);
    });
    shoot("scale-frequency.png", [&] {
        state.FrequencyMode = true;
        scale->KDsetup(1);
        scale->setDataIndicator(true);
        scale->KDrun(400 + 250);
    });
    shoot("scale-alarm.png", [&] {
        state.UpperLimit = 2999.0f;
        state.SetMaxB = true;
        scale->KDsetup(1);
        scale->setDataIndicator(true);
        scale->KDrun(400 + 345);
        scale->setAlarmVisible(true);
    });
    return 0;
}
