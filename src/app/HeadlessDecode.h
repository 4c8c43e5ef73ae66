#pragma once

#include "app/CommandLine.h"

#include "protocol/Protocol.h"

#include <optional>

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
// family (or auto) or another protocol, the model's speed and variant
// boxes, the limits.
void configureDecodeSession(MeterSession &session, const Options &options);

// The line a device is read at for --decode with a protocol outside the
// families: the chosen model's, else the protocol's usual one; none for a
// family or auto (their speed comes from the model boxes or the bytes).
std::optional<LineSettings> decodeLine(const Options &options);

// dmmlink --list-models: the registry's table on standard output; 0, or 1
// when it cannot be written.
int runListModels();
