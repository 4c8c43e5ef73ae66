#pragma once

#include "app/CommandLine.h"

class MeterSession;

// dmmlink --decode a|b|auto [--json] [--upper N] [--lower M] [SOURCE]: raw
// meter bytes from a capture file, standard input or a serial device, through
// the same session (frame assembly, decoder and tail) as the window, one line
// per decoded frame. With auto the session tells the family from the bytes.
// Needs a QCoreApplication, but never runs its event loop. Returns the
// process exit status: 0 at the end of the source, 1 when it cannot be opened
// or read or a line cannot be written.
int runDecode(const Options &options);

// The only place the command line's decoding choices reach a session: the
// family (or auto), the model's speed and variant boxes, the limits.
void configureDecodeSession(MeterSession &session, const Options &options);
