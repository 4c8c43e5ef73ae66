#include "acquisition/ReplaySource.h"

#include "acquisition/FamilyDetector.h"
#include "protocol/FrameEncoder.h"

#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

template<typename F>
void forEachContentLine(const QByteArray &content, F f)
{
    qsizetype at = 0;
    while (at < content.size()) {
        qsizetype end = content.indexOf('\n', at);
        if (end < 0)
            end = content.size();
        const QByteArray line = content.mid(at, end - at);
        at = end + 1;
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        f(line);
    }
}

bool isPrintableText(const QByteArray &content)
{
    for (const char c : content) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x7F || (u < 0x20 && u != '\t' && u != '\n' && u != '\r'))
            return false;
    }
    return true;
}

// The bytes of hex lines (a line that is no bytes in hexadecimal goes on the
// line as it stands, as garbage) and how many lines were which.
struct HexLines
{
    std::vector<std::uint8_t> bytes;
    long hex = 0;
    long other = 0;

    // A raw family-B capture is printable too (line feeds, 0x30 to 0x3F,
    // carriage returns), but its lines are nine-digit runs, never bytes.
    bool areHex() const { return hex > 0 && hex > other; }
};

HexLines readHexLines(const QByteArray &content)
{
    HexLines lines;
    FrameEncoder::Bytes frame;
    forEachContentLine(content, [&](const QByteArray &line) {
        if (FrameEncoder::parseHexBytes(std::string_view(line.constData(), std::size_t(line.size())), frame)) {
            lines.bytes.insert(lines.bytes.end(), frame.begin(), frame.end());
            ++lines.hex;
        } else {
            lines.bytes.insert(lines.bytes.end(), line.begin(), line.end());
            ++lines.other;
        }
    });
    return lines;
}

} // namespace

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
    const auto failWith = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, reason);
        return false;
    };
    // Read whole before the window shows: a FIFO without a writer must not
    // hold it up, nor a device that never ends fill the memory.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failWith(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failWith(QStringLiteral("not a regular file"));
    }
    const auto tooLarge = [&] {
        return failWith(QStringLiteral("larger than %1 MiB").arg(kMaxFileBytes >> 20));
    };
    if (st.st_size > kMaxFileBytes) {
        ::close(fd);
        return tooLarge();
    }
    // The size as read, not as stated: the file may still be growing.
    QByteArray content;
    content.resize(qsizetype(st.st_size) + 1);
    qsizetype got = 0;
    for (;;) {
        if (got == content.size()) {
            if (content.size() > kMaxFileBytes) {
                ::close(fd);
                return tooLarge();
            }
            content.resize(std::min<qsizetype>(content.size() * 2, kMaxFileBytes + 1));
        }
        const ssize_t n = ::read(fd, content.data() + got, std::size_t(content.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int readError = errno;
            ::close(fd);
            return failWith(QString::fromLocal8Bit(std::strerror(readError)));
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got > kMaxFileBytes)
        return tooLarge();
    content.truncate(got);
    // One pass over the lines both decides and collects.
    if (isPrintableText(content)) {
        HexLines lines = readHexLines(content);
        if (lines.areHex()) {
            bytes = std::move(lines.bytes);
            return true;
        }
    }
    bytes.assign(content.begin(), content.end());
    return true;
}

bool ReplaySource::isHexLines(const QByteArray &content)
{
    return isPrintableText(content) && readHexLines(content).areHex();
}

std::vector<std::uint8_t> ReplaySource::hexLineBytes(const QByteArray &content)
{
    return readHexLines(content).bytes;
}

bool ReplaySource::holdsFrames(const std::vector<std::uint8_t> &bytes)
{
    // In pieces, so a long capture stops at its first verdict.
    constexpr std::size_t kPiece = 4096;
    FamilyDetector detector;
    for (std::size_t at = 0; at < bytes.size() && !detector.verdict(); at += kPiece)
        detector.feed(bytes.data() + at, std::min(kPiece, bytes.size() - at));
    return detector.verdict() || detector.leaning();
}

void ReplaySource::setBytes(const QString &path, std::vector<std::uint8_t> bytes)
{
    m_path = path;
    m_bytes = std::move(bytes);
}

void ReplaySource::start()
{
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
    if (m_running && m_position >= m_bytes.size()) {
        stop();
        emit finished();
    }
}
