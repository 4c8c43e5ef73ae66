#include "acquisition/DecodeStream.h"

#include "acquisition/ByteSource.h"
#include "base/WriteAll.h"
#include "protocol/FamilyProtocol.h"
#include "serial/TSerialDriver.h"

#include <QDateTime>

#include <cerrno>
#include <cstdio>

namespace {
constexpr std::size_t kWriteSize = 64 * 1024;

// "2026-12-13T09:41:07.250+09:00": local time with milliseconds and the
// offset, as a person or a program reading the line later needs it.
std::string isoNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString() + zone;
}
} // namespace

DecodeStream::DecodeStream(Format format, int outputFd)
    : m_session(m_trace)
    , m_format(format)
    , m_outputFd(outputFd)
{
    QObject::connect(&m_session, &MeterSession::frameDecoded, [this] { frameDecoded(); });
}

void DecodeStream::frameDecoded()
{
    // The rest of a delivery after a failed write goes nowhere.
    if (m_writeError != 0)
        return;
    const MeterDecoder &decoded = m_session.decoded();
    // Another protocol's frame that says nothing to show went past the
    // panel; it gets no line either.
    const Protocol &protocol = m_session.protocol();
    const bool family = FamilyProtocol::asFamily(&protocol) != nullptr;
    const std::span<const std::uint8_t> frame = m_session.currentFrame();
    if (!family) {
        m_reading = MeterReading();
        if (!protocol.decode(frame, m_reading))
            return;
    }
    if (m_format == Format::Json) {
        const std::size_t start = m_pending.size();
        if (family)
            m_json.append(m_pending, decoded, m_session.assembler().FrameHex(), m_trace);
        else
            FrameLines::appendReadingJson(m_pending, m_reading, frame, decoded, m_trace);
        // A live line: when the frame came. A file or a pipe has no time of
        // its own to give.
        const ByteSource *source = m_session.source();
        if (source && source->kind() == ByteSource::Kind::Device)
            m_pending.insert(start + 1, "\"time\":\"" + isoNow() + "\",");
    } else
        FrameLines::appendText(m_pending, decoded);
    ++m_lines;
    // A large file's delivery makes megabytes of lines: written in pieces
    // that stay in the processor's cache.
    if (m_pending.size() >= kWriteSize)
        writeLines();
}

void DecodeStream::writeLines()
{
    const WriteAllResult result = writeAll(m_outputFd, m_pending.data(), m_pending.size(), EIO);
    if (result.error != 0) {
        m_writeError = result.error;
        // Nothing more can be written: reading on would only lose lines.
        if (ByteSource *source = m_session.source())
            source->stop();
    }
    m_pending.clear();
}

bool DecodeStream::run(const QString &source, QString *error)
{
    if (!m_session.openSource(source, error))
        return false;
    if (m_line) {
        if (TSerialDriver *driver = m_session.source()->driver()) {
            static constexpr TSerialDriver::TComPortDataBits kBits[] = {TSerialDriver::db5BITS, TSerialDriver::db6BITS,
                                                                        TSerialDriver::db7BITS, TSerialDriver::db8BITS};
            if (m_line->dataBits >= 5 && m_line->dataBits <= 8)
                driver->setComPortDataBits(kBits[m_line->dataBits - 5]);
            driver->setComPortParity(m_line->parity == 'O'   ? TSerialDriver::ptODD
                                     : m_line->parity == 'E' ? TSerialDriver::ptEVEN
                                                             : TSerialDriver::ptNONE);
            driver->setComPortStopBits(m_line->stopBits == 2 ? TSerialDriver::sb2BITS : TSerialDriver::sb1BITS);
        }
    }
    m_session.runSource([this] {
        if (!m_pending.empty())
            writeLines();
    });
    // The end of the source may decode what was held back (auto mode).
    if (!m_pending.empty())
        writeLines();
    const QString readError = m_session.sourceError();
    m_session.closeSource();
    if (m_writeError != 0) {
        if (error)
            *error = QStringLiteral("cannot write standard output: %1").arg(errnoText(m_writeError));
        return false;
    }
    if (!readError.isEmpty()) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(source == QLatin1String("-") ? QStringLiteral("standard input") : source, readError);
        return false;
    }
    return true;
}
