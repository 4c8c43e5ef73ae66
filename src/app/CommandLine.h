#pragma once

#include "acquisition/ModelVariant.h"
#include "recording/Limits.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// What the command line asks for. Everything the Windows original fixed in its
// stored layout (which device a port is, which model boxes are checked) can be
// given here; the rest of the program reads it from this struct.
struct Options
{
    enum Mode { Window, Decode, CreateLogTable, Help, Version, ListModels };

    // Device of port N at index N-1; empty means "not given" (environment or default).
    QString ports[4];
    ModelVariant model = ModelVariant::stored();
    // The meter chosen by id (--model ID, or --decode with a model's id):
    // any model of the registry, the older names included; empty when none
    // was named.
    QString meterModel;
    // --model ID naming a meter of the model list that no model box stands
    // for: the window reads it with its protocol and line. Empty otherwise.
    QString modelId;
    Mode mode = Window;
    char decodeFamily = 'A';           // 'A' or 'B'
    bool decodeAuto = false;           // --decode auto: the family from the bytes
    // --decode with a protocol (or a model of one) outside families A and B:
    // its registry id; empty for a family or auto.
    QString decodeProtocol;
    QString decodeSource = QStringLiteral("-"); // "-" is standard input
    // --json: one JSON object per frame instead of the tab-separated line.
    bool decodeJson = false;
    // --upper N / --lower M: the limits as the limit fields and their check
    // boxes would set them, each active only when given.
    Limits::Settings decodeLimits;
    QString createLogTablePath;
    // The window's link: append the port's bytes to a file; or play a
    // capture instead of opening the port, at the line's pace times a factor.
    QString captureFile;
    QString replayFile;
    double replaySpeed = 1.0;
    // Not from the command line: the replay's bytes as main read them before
    // any window, so the window plays them without reading the file again.
    // Unset: the window reads replayFile itself.
    std::optional<std::vector<std::uint8_t>> replayBytes;
    // Started from the desktop menu: the window works in menuStartFolder().
    bool fromMenu = false;
    // Start-up benchmark of the window: quit once the window has painted.
    bool quitAfterFirstPaint = false;
};

struct ParsedCommandLine
{
    Options options;
    // One line, without the program name; empty when the command line is good.
    QString error;
    // Lines that tell how a value was read (a bare device name taken as one
    // in /dev), each without the program name, for standard error.
    QStringList notes;

    bool ok() const { return error.isEmpty(); }
};

// arguments[0] is the program (as QCoreApplication::arguments() gives it).
// Options take their value as the next argument or after "=" (--model=bremla);
// "--" ends the options. Each option may be given once; --port once for each
// port.
ParsedCommandLine parseCommandLine(const QStringList &arguments);

// The text of --help, ending with a newline.
QString commandLineHelp();
