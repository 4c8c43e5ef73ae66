#pragma once

#include <memory>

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
