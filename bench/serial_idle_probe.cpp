// Opens a port through the serial driver and feeds the frame assembly for a
// while, as the window does with nothing else to do, then reports what it
// saw. bench/idle_cpu.sh measures its CPU time.
//
// serial-idle-probe DEVICE a|b SECONDS [BAUD]

#include "protocol/FrameAssembler.h"
#include "serial/TSerialDriver.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: serial-idle-probe DEVICE a|b SECONDS [BAUD]\n");
        return 2;
    }
    const auto family = (argv[2][0] == 'b' || argv[2][0] == 'B') ? FrameAssembler::Family::B : FrameAssembler::Family::A;
    const int seconds = std::atoi(argv[3]);
    bool known = false;
    const auto speed = TSerialDriver::baudRateFor(argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 2400, &known);
    if (seconds <= 0 || !known) {
        std::fprintf(stderr, "serial-idle-probe: bad SECONDS or BAUD\n");
        return 2;
    }

    TSerialDriver driver;
    driver.setDevice(QString::fromLocal8Bit(argv[1]));
    driver.setComPortSpeed(speed);
    FrameAssembler assembler(family);
    long frames = 0;
    long bytes = 0;
    assembler.setFrameHook([&frames](const std::string &) { ++frames; });
    driver.setOnReceiveData([&](TSerialDriver *, const std::uint8_t *data, int size) {
        bytes += size;
        assembler.feed(data, static_cast<std::size_t>(size));
    });
    if (!driver.Connect()) {
        std::fprintf(stderr, "serial-idle-probe: cannot open %s\n", argv[1]);
        return 1;
    }
    QObject::connect(&driver, &TSerialDriver::portLost, &app, &QCoreApplication::quit);
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("%ld bytes, %ld frames\n", bytes, frames);
    return 0;
}
