#pragma once

#include "acquisition/MeterSession.h"
#include "display/FrameLines.h"
#include "protocol/MeterReading.h"
#include "protocol/Protocol.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

// The headless decoder: a meter session read to the end of its source with
// no event loop, one line written per decoded frame. The frames go through
// the session's own frame handler, assembly, decoder and tail, as in the
// window; the tail's steps land in a DisplayTrace instead of widgets.
//
// Lines are written at the end of each delivery of bytes (a read of the
// source), and in pieces of 64 KiB within a long one, so every line is out
// before the program waits for more input: at once on a live line, in large
// writes from a file.
class DecodeStream
{
public:
    enum class Format { Text, Json };

    // Lines go to `outputFd` (standard output unless a test or benchmark
    // says otherwise); it is not closed here.
    explicit DecodeStream(Format format, int outputFd = 1);

    // Family, line speed, model flags and limits are set here before run().
    MeterSession &session() { return m_session; }
    // A device is read with these data bits, parity and stop bits, once
    // open (its speed comes from the session's port, as for the families).
    void setLine(const LineSettings &line) { m_line = line; }

    // Opens the source ("-", a file, a device, "COM1".."COM4") and reads it
    // to its end. False when it could not be opened or read, or a line could
    // not be written (which ends the reading at once), with one line in
    // `error`; true after an ordinary end (end of file, a line hanging up).
    bool run(const QString &source, QString *error);

    // Lines made so far, one per decoded frame (all written unless run()
    // reported a write error).
    std::uint64_t linesWritten() const { return m_lines; }

private:
    void frameDecoded();
    void writeLines();

    DisplayTrace m_trace;
    std::optional<LineSettings> m_line;
    // Another protocol's frame decoded again for its JSON object: the
    // session keeps no reading past the frame's tail.
    MeterReading m_reading;
    FrameLines::Json m_json;
    MeterSession m_session;
    Format m_format;
    int m_outputFd;
    std::string m_pending;
    std::uint64_t m_lines = 0;
    int m_writeError = 0;
};
