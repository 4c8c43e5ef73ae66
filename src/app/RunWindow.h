#pragma once

#include <memory>
#include <QString>

struct Options;
class MeterSession;
class QuitSignals;
class Recorder;
class TFCOMM;

// What the window stands on: the meter session and the recorder, the
// recorder connected to the session. (--decode makes a session only.)
struct WindowModel
{
    std::unique_ptr<MeterSession> session;
    std::unique_ptr<Recorder> recorder;
};
WindowModel makeWindowModel();

// The folder a start from the desktop menu works in (--from-menu): the
// program's own under $XDG_DATA_HOME (~/.local/share/dmmlink), so its table
// and saved files never land in the home folder. Made on first use and made
// the working directory; false, with the reason, when it cannot be.
QString menuStartFolder();
bool enterMenuStartFolder(QString *error);

// Runs the program's window until the user closes it; returns the exit
// status. A QApplication must exist (main points the serial ports at their
// devices first). Installs Qt's Japanese translation (installQtJapanese) and
// the message-box sink, makes the session and the recorder, and opens the
// main window over them, centred on the screen. With
// Options::quitAfterFirstPaint the program ends as soon as the window has
// painted once (the start-up benchmark).
int runWindow(Options options);

// The window ends by TFCOMM::endBySignal on each of the signals.
void endOnQuitSignals(QuitSignals &quitSignals, TFCOMM &window);
