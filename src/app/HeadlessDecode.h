#pragma once

#include "app/CommandLine.h"

#include <cstdio>
#include <string>

struct CurrentReading;

// dmmlink --decode a|b|auto [SOURCE]: raw meter bytes from a capture file,
// standard input or a serial device, through the same frame assembly and
// decoder as the window, one tab-separated line per decoded frame. With
// auto the session tells the family from the bytes.
// Needs a QCoreApplication; returns the process exit status.
int runDecode(const Options &options);

// One output line without its newline: value, mode, unit (the stored
// characters), auto, and the reading number as a plain decimal, or an empty
// field for a frame without one.
std::string decodeLine(const CurrentReading &reading, bool hasReadingNumber);
