/*
 * Plays a stored byte stream into a handler at a pace set by a clock and a rate, in pieces like
 * those a serial port delivers. load() reads a file and chooses between its raw bytes and the
 * bytes spelled by its hex lines. setBytes() stores the stream, start() rewinds it and takes the
 * start time, and each timer tick hands on the bytes due since that time. Once the last byte is
 * out, the source stops itself and emits finished().
 */
#include "ReplaySource.h"

#include "acquisition/FrameEncoder.h"

#include <QFile>
#include <QTimer>

#include <algorithm>

ReplaySource::ReplaySource(const LinkClock *clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::CoarseTimer);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &ReplaySource::tick);
}

bool ReplaySource::load(const QString &path, std::vector<std::uint8_t> &bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // A read can fail after a successful open, so the error state is checked again once the
    // content is in.
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // Text whose lines are mostly hex bytes becomes those bytes; anything else, a binary capture
    // included, is played byte for byte.
    if (isHexLines(content))
        bytes = hexLineBytes(content);
    else
        bytes.assign(content.begin(), content.end());
    return true;
}

namespace {

template<typename F>
void forEachContentLine(const QByteArray &content, F f)
{
    // Splits on line feeds only: a carriage return stays in the line until trimmed. A last line
    // without a line feed is still reached, because end then falls back to the size.
    qsizetype at = 0;
    while (at < content.size()) {
        qsizetype end = content.indexOf('\n', at);
        if (end < 0)
            end = content.size();
        const QByteArray line = content.mid(at, end - at);
        at = end + 1;
        const QByteArray trimmed = line.trimmed();
        // Blank lines and lines starting with '#' are skipped, but the untrimmed line is what the
        // callback receives.
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        f(line);
    }
}

} // namespace

bool ReplaySource::isHexLines(const QByteArray &content)
{
    // Any byte of 0x7F or above, or any control byte other than tab, line feed and carriage
    // return, marks the content as raw.
    for (const char c : content) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x7F || (u < 0x20 && u != '\t' && u != '\n' && u != '\r'))
            return false;
    }
    // A raw family-B capture is printable too (line feeds, 0x30 to 0x3F,
    // carriage returns), but its lines are nine-digit runs, never bytes.
    long hex = 0;
    long other = 0;
    FrameEncoder::Bytes scratch;
    forEachContentLine(content, [&](const QByteArray &line) {
        if (FrameEncoder::parseHexBytes(std::string_view(line.constData(), std::size_t(line.size())), scratch))
            ++hex;
        else
            ++other;
    });
    // Most counted lines must parse: with 3 hex lines and 2 others this is true, with 2 and 2
    // false. Content with no counted lines is raw.
    return hex > 0 && hex > other;
}

std::vector<std::uint8_t> ReplaySource::hexLineBytes(const QByteArray &content)
{
    std::vector<std::uint8_t> bytes;
    FrameEncoder::Bytes frame;
    forEachContentLine(content, [&](const QByteArray &line) {
        if (FrameEncoder::parseHexBytes(std::string_view(line.constData(), std::size_t(line.size())), frame))
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        else
            bytes.insert(bytes.end(), line.begin(), line.end());
    });
    return bytes;
}

void ReplaySource::setBytes(const QString &path, std::vector<std::uint8_t> bytes)
{
    m_path = path;
    m_bytes = std::move(bytes);
}

void ReplaySource::start()
{
    // Each start() plays from the first byte again.
    m_position = 0;
    m_startedAt = m_clock->nowMs();
    m_running = true;
    m_timer->start();
}

void ReplaySource::stop()
{
    m_running = false;
    m_timer->stop();
}

void ReplaySource::tick()
{
    if (!m_running)
        return;
    // m_rate is in bytes a second: after 2.5 s at 240, 600 bytes are due, and with 500 already
    // sent 100 go out, unless kMaxChunk is smaller.
    const double elapsed = double(m_clock->nowMs() - m_startedAt) / 1000.0;
    const auto due = static_cast<std::size_t>(std::min(double(m_bytes.size()), elapsed * m_rate));
    // At most one driver buffer a tick, as the port would deliver; a replay
    // faster than that falls behind instead of flooding the decoder.
    const std::size_t count = std::min(due > m_position ? due - m_position : 0, kMaxChunk);
    if (count > 0) {
        const std::size_t at = m_position;
        m_position += count;
        if (m_handler)
            m_handler(m_bytes.data() + at, static_cast<int>(count));
    }
    // Also reached with an empty stream: the first tick sends nothing, and finished() follows at
    // once.
    if (m_running && m_position >= m_bytes.size()) {
        stop();
        emit finished();
    }
}
