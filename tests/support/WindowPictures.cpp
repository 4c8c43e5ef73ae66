/*
 * Draws the main window into picture files for review. The constructor fixes the output folder,
 * points XDG_STATE_HOME at a temporary folder, and relies on its LogTableFolder member for a
 * working directory with an empty table. It sets the ready flag only when all of these succeed.
 * shoot builds a fresh window for each picture. It waits until the window is exposed, settles it,
 * runs the caller's set-up, settles again and grabs it to a file. settle waits until neither the
 * chart's redraw nor the grid's refresh is held back.
 */
#include "WindowPictures.h"

#include "app/TFCOMM.h"
#include "base/RefreshThrottle.h"
#include "chart/TrendChart.h"

#include <QCoreApplication>
#include <QFile>
#include <QPixmap>
#include <QTest>

#include <cstdio>

// m_out is declared before m_folder, so an empty folder resolves against the caller's working
// directory before LogTableFolder changes it.
WindowPictures::WindowPictures(const QString &folder)
    : m_out(QDir(folder.isEmpty() ? QDir::currentPath() : folder).absolutePath())
    , m_state(QDir::tempPath() + QStringLiteral("/dmm-pictures-state-XXXXXX"))
{
    if (!m_folder.isValid()) {
        std::fprintf(stderr, "cannot prepare a log table: %s\n", qPrintable(m_folder.error()));
        return;
    }
    if (!m_state.isValid() || !QDir().mkpath(m_out.path())) {
        std::fprintf(stderr, "cannot make the folders for %s\n", qPrintable(m_out.path()));
        return;
    }
    // Run files the window writes go to this object's temporary folder, and so do those of
    // programs it starts.
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
    m_ready = true;
}

bool WindowPictures::shoot(const char *name, const std::function<void(TFCOMM &)> &setUp)
{
    TFCOMM window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window for %s never showed\n", name);
        return false;
    }
    // The first settle lets the start-up refreshes finish, so setUp acts on a quiet window.
    settle(window);
    setUp(window);
    settle(window);
    const QString path = m_out.filePath(QString::fromLatin1(name));
    // The image format follows the suffix of the name.
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

void WindowPictures::settle(TFCOMM &window)
{
    const RefreshThrottle *chart = window.chart()->redrawThrottle();
    const RefreshThrottle *grid = window.gridRefresh();
    // After 30 s the picture is still taken, with a warning.
    if (!QTest::qWaitFor([&] { return !chart->pending() && !grid->pending(); }, 30000))
        std::fprintf(stderr, "the window still holds a refresh back\n");
    // Lets whatever the finished refreshes queued run before the grab.
    QCoreApplication::processEvents();
}
