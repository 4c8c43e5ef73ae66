#include "app/RunWindow.h"

#include "acquisition/MeterSession.h"
#include "app/CommandLine.h"
#include "dialogs/MessageBoxSink.h"
#include "app/QtJapanese.h"
#include "app/QuitSignals.h"
#include "app/TFCOMM.h"
#include "files/FileCommands.h"
#include "recording/Recorder.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <utility>


namespace {

// Ends the program after the window's first paint: the start-up benchmark
// measures the whole process from exec to the first picture on the screen.
class FirstPaintQuit : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            // After the paint has been delivered, not in the middle of it.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

} // namespace

WindowModel makeWindowModel()
{
    WindowModel model{std::make_unique<MeterSession>(), std::make_unique<Recorder>()};
    model.recorder->connectTo(*model.session);
    return model;
}

void endOnQuitSignals(QuitSignals &quitSignals, TFCOMM &window)
{
    QObject::connect(&quitSignals, &QuitSignals::received, &window, [&window](int signal) { window.endBySignal(signal); });
}

QString menuStartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/dmmlink");
}

bool enterMenuStartFolder(QString *error)
{
    const QString folder = menuStartFolder();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot make the folder %1").arg(folder);
        return false;
    }
    if (!QDir::setCurrent(folder)) {
        if (error)
            *error = QStringLiteral("cannot work in the folder %1").arg(folder);
        return false;
    }
    return true;
}

int runWindow(Options options)
{
    // No application display name: Qt would append it to every title the
    // window manager shows ("<title> — dmmlink"), and the window's title is
    // the model's own, exactly.
    installQtJapanese();
    // The installed desktop entry (packaging/), by which docks and Wayland
    // compositors find the program's name and icon for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.dmmlink.dmmlink"));
    MessageBoxSink sink;
    setMessageSink(&sink);

    // Installed before the window, so a logout while it starts already
    // waits for the event loop.
    QuitSignals quitSignals;
    int status = 0;
    {
        // Made before the window and gone after it.
        const WindowModel model = makeWindowModel();
        TFCOMM window(*model.session, *model.recorder, std::move(options));
        endOnQuitSignals(quitSignals, window);
        // Centred on the screen, at its stored size.
        if (QScreen *screen = window.screen()) {
            QRect frame = window.frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window.move(frame.topLeft());
        }
        FirstPaintQuit firstPaint;
        if (options.quitAfterFirstPaint)
            window.centralWidget()->installEventFilter(&firstPaint);
        window.show();
        // Rows a crashed run left behind are offered once the window shows.
        if (!options.quitAfterFirstPaint)
            QTimer::singleShot(0, &window, [&window] { window.fileCommands().recoverUnsavedRuns(); });
        status = QApplication::exec();
    }
    setMessageSink(nullptr);
    return status;
}
