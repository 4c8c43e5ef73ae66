#include "app/CommandLine.h"
#include "app/HeadlessDecode.h"
#include "app/RunWindow.h"
#include "app/XcbImages.h"
#include "acquisition/ReplaySource.h"
#include "serial/TSerialDriver.h"
#include "store/CreateLogTable.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

// A standard descriptor closed by whoever started the program would go to
// the next file opened, and Qt's own wake-up descriptor would become
// standard input. Each closed one is held by a descriptor that fails like a
// closed one would: standard input cannot be read, the outputs cannot be
// written.
void holdClosedStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

QStringList argumentList(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

void printLine(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
    holdClosedStandardDescriptors();
    // The command line is read before any application object exists, so
    // --help, --version and mistakes need no display.
    ParsedCommandLine parsed = parseCommandLine(argumentList(argc, argv));
    if (!parsed.ok()) {
        printLine(stderr, QStringLiteral("dmmlink: %1\n").arg(parsed.error));
        return 2;
    }
    Options &options = parsed.options;
    // --port wins over the environment for the rest of the run.
    for (int n = 1; n <= 4; ++n) {
        if (!options.ports[n - 1].isEmpty())
            TSerialDriver::setPortDevice(n, options.ports[n - 1]);
    }

    switch (options.mode) {
    case Options::Help:
        printLine(stdout, commandLineHelp());
        return 0;

    case Options::Version:
        printLine(stdout, QStringLiteral("dmmlink %1\n").arg(QLatin1String(DMMLINK_VERSION)));
        return 0;

    case Options::CreateLogTable:
        return createLogTableCommand(options.createLogTablePath);

    case Options::Decode: {
        QCoreApplication app(argc, argv);
        return runDecode(options);
    }

    case Options::Window: {
        // A replay that cannot be read stops here, before any window; what
        // was read is what the window plays.
        if (!options.replayFile.isEmpty()) {
            QString error;
            if (!ReplaySource::load(options.replayFile, options.replayBytes.emplace(), &error)) {
                printLine(stderr, QStringLiteral("dmmlink: %1\n").arg(error));
                return 1;
            }
        }
        XcbImagesOnSocket images;
        QApplication app(argc, argv);
        images.restore();
        return runWindow(std::move(options));
    }
    }
    return 0;
}
