#include "app/CommandLine.h"
#include "app/HeadlessDecode.h"
#include "app/RunWindow.h"
#include "app/XcbImages.h"
#include "acquisition/ReplaySource.h"
#include "serial/TSerialDriver.h"
#include "store/CreateLogTable.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// Without a display Qt aborts the program (status 134) with four lines
// about platform plugins. While the application object connects, Qt's
// messages are held back: a fatal one becomes one line and status 1, the
// others go on to Qt's own handler once the connection stands.
class DisplayConnection
{
public:
    DisplayConnection() { s_previous = qInstallMessageHandler(&DisplayConnection::hold); }
    ~DisplayConnection() { connected(); }
    DisplayConnection(const DisplayConnection &) = delete;
    DisplayConnection &operator=(const DisplayConnection &) = delete;

    void connected()
    {
        if (!s_holding)
            return;
        s_holding = false;
        qInstallMessageHandler(s_previous);
        for (const Held &held : std::as_const(s_held)) {
            const QMessageLogContext context(nullptr, 0, nullptr, held.category.constData());
            if (s_previous)
                s_previous(held.type, context, held.text);
        }
        s_held.clear();
    }

private:
    struct Held
    {
        QtMsgType type;
        QByteArray category;
        QString text;
    };

    static void hold(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type != QtFatalMsg) {
            s_held.append({type, QByteArray(context.category ? context.category : "default"), text});
            return;
        }
        const QByteArray display = qgetenv("DISPLAY");
        QString line;
        if (!display.isEmpty())
            line = QStringLiteral("cannot connect to the display %1").arg(QString::fromLocal8Bit(display));
        else if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            line = QStringLiteral("cannot connect to the display %1").arg(qEnvironmentVariable("WAYLAND_DISPLAY"));
        else
            line = QStringLiteral("no display to show the window on (DISPLAY is not set)");
        printLine(stderr, QStringLiteral("dmmlink: %1; --decode works without one\n").arg(line));
        std::_Exit(1);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QList<Held> s_held;
    static inline bool s_holding = true;
};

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
    for (const QString &note : std::as_const(parsed.notes))
        printLine(stderr, QStringLiteral("dmmlink: %1\n").arg(note));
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

    case Options::ListModels:
        return runListModels();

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
            if (!ReplaySource::holdsFrames(*options.replayBytes))
                printLine(stderr, QStringLiteral("dmmlink: %1 holds neither meter-sim's hex lines nor frames of "
                                                 "family a or b: the replay will show nothing\n")
                                      .arg(options.replayFile));
        }
        // A start from the desktop menu would work in the home folder: its
        // table and files go to a folder of the program's own. Paths given
        // on the command line still mean what they meant where it started.
        if (options.fromMenu) {
            if (!options.captureFile.isEmpty())
                options.captureFile = QFileInfo(options.captureFile).absoluteFilePath();
            if (!options.replayFile.isEmpty())
                options.replayFile = QFileInfo(options.replayFile).absoluteFilePath();
            QString error;
            if (!enterMenuStartFolder(&error))
                printLine(stderr, QStringLiteral("dmmlink: %1; working in the current folder\n").arg(error));
        }
        XcbImagesOnSocket images;
        DisplayConnection connection;
        QApplication app(argc, argv);
        connection.connected();
        images.restore();
        return runWindow(std::move(options));
    }
    }
    return 0;
}
