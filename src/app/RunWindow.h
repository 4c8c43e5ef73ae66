#pragma once

struct Options;

// Runs the program's window until the user closes it; returns the exit
// status. A QApplication must exist. Installs the message-box sink, points
// the serial ports at their devices and opens the main window centred on
// the screen. With Options::quitAfterFirstPaint the program ends as soon as
// the window has painted once (the start-up benchmark).
int runWindow(const Options &options);
