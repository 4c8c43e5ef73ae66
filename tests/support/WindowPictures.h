#pragma once

#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>

class TFCOMM;

// What the picture writers share (programs that draw the main window in
// states worth looking at, for a person to review; not tests). Each picture
// is a window of its own on an empty log table in a folder of this object's
// own, drawn once everything the window has put off is done. Run files go
// to a folder of its own too, never the user's.
class WindowPictures
{
public:
    // The pictures go into `folder` (made if missing; empty: the current one).
    explicit WindowPictures(const QString &folder);

    // False, with the reason on standard error, when the log table or the
    // folders could not be prepared.
    bool isReady() const { return m_ready; }

    // Opens a window, runs `setUp` on it, and writes it into the folder as
    // `name` (a PNG), printing the path. False, with the reason on standard
    // error, if it could not be written.
    bool shoot(const char *name, const std::function<void(TFCOMM &)> &setUp);

    // Runs the event loop until the chart's redraw and the grid's refresh
    // are no longer held back, then lets what they queued run.
    static void settle(TFCOMM &window);

private:
    QDir m_out;
    QTemporaryDir m_state;
    LogTableFolder m_folder;
    bool m_ready = false;
};
