// A meter session connected to a device, as the window keeps it, printing
// what happens to the link with the monotonic time in milliseconds:
//   <ms> open | <ms> lost | <ms> refused | <ms> frame
// ("frame" only for the first frame after each open). bench/link_bench.sh
// reads the lines and measures the process's CPU time while it waits.
//
// link-probe DEVICE SECONDS [a|b]

#include "acquisition/MeterSession.h"
#include "acquisition/LinkClock.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: link-probe DEVICE SECONDS [a|b]\n");
        return 2;
    }
    const int seconds = std::atoi(argv[2]);
    MeterSession session;
    if (argc > 3 && (argv[3][0] == 'b' || argv[3][0] == 'B'))
        session.setFamily(MeterSession::Family::B);
    session.COMM2()->setDevice(QString::fromLocal8Bit(argv[1]));

    const LinkClock &clock = LinkClock::steady();
    auto say = [&](const char *what) {
        std::printf("%lld %s\n", static_cast<long long>(clock.nowMs()), what);
        std::fflush(stdout);
    };
    bool frameSeen = false;
    LinkHealth::State last = LinkHealth::State::Closed;
    QObject::connect(&session, &MeterSession::linkChanged, [&] {
        const LinkHealth::State state = session.linkHealth().state();
        if (state == last)
            return;
        last = state;
        if (state == LinkHealth::State::Open) {
            frameSeen = false;
            say("open");
        } else if (state == LinkHealth::State::Retrying) {
            say("lost");
        } else if (state == LinkHealth::State::Refused) {
            say("refused");
        }
    });
    QObject::connect(&session, &MeterSession::frameDecoded, [&] {
        if (!frameSeen) {
            frameSeen = true;
            say("frame");
        }
    });
    session.connectPort();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    session.disconnectPort();
    return 0;
}
