#pragma once

#include "app/ModelVariant.h"
#include "recording/Limits.h"

#include <QString>
#include <QStringList>

// What the command line asks for. Everything the Windows original fixed in its
// stored layout (which device a port is, which model boxes are checked) can be
// given here; the rest of the program reads it from this struct.
struct Options
{
    enum Mode { Window, Decode, CreateLogTable, Help, Version };

    // Device of port N at index N-1; empty means "not given" (environment or default).
    QString ports[4];
    ModelVariant model = ModelVariant::stored();
    Mode mode = Window;
    // The protocol family --decode reads. Auto (the family and line speed
    // found from the bytes) is known to the command line but refused until
    // the session can detect them.
    enum class DecodeFamily { A, B, Auto };
    DecodeFamily decodeFamily = DecodeFamily::A;
    QString decodeSource = QStringLiteral("-"); // "-" is standard input
    // --json: one JSON object per frame instead of the tab-separated line.
    bool decodeJson = false;
    // --upper N / --lower M: the limits as the limit fields and their check
    // boxes would set them, each active only when given.
    Limits::Settings decodeLimits;
    QString createLogTablePath;
    // Start-up benchmark of the window: quit once the window has painted.
    bool quitAfterFirstPaint = false;
};

struct ParsedCommandLine
{
    Options options;
    // One line, without the program name; empty when the command line is good.
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// arguments[0] is the program (as QCoreApplication::arguments() gives it).
// Options take their value as the next argument or after "=" (--model=bremla);
// "--" ends the options. Each option may be given once; --port once for each
// port.
ParsedCommandLine parseCommandLine(const QStringList &arguments);

// The text of --help, ending with a newline.
QString commandLineHelp();
