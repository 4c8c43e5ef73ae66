#pragma once

struct Options;
class QuitSignals;
class TFCOMM;

// Runs the program's window until the user closes it; returns the exit
// status. A QApplication must exist (main points the serial ports at their
// devices first). Installs Qt's Japanese translation (installQtJapanese) and
// the message-box sink, and opens the main window
// centred on the screen. With Options::quitAfterFirstPaint the program ends as soon as
// the window has painted once (the start-up benchmark).
int runWindow(Options options);

// The window ends by TFCOMM::endBySignal on each of the signals.
void endOnQuitSignals(QuitSignals &quitSignals, TFCOMM &window);
