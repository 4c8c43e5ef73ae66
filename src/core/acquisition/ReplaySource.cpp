/*
 * Reads a capture file into memory and then replays it through the ByteFeed handler at a set byte
 * rate. load opens the file without blocking and refuses anything that is not a regular file or is
 * over the size cap. It reads to end of file, then keeps the hex-line parse when the text is
 * printable and parses as hex lines, and the raw bytes otherwise. setBytes and setBytesPerSecond
 * must come before start; start records the LinkClock time, and each coarse timer tick hands on
 * the bytes due since then. When the last byte has gone, tick stops the source and emits finished.
 */
#include "acquisition/ReplaySource.h"

#include "acquisition/CaptureText.h"
#include "acquisition/FamilyDetector.h"

#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string_view viewOf(const QByteArray &content)
{
    // The view borrows the array's storage, so it is valid only while that QByteArray lives and is
    // not resized.
    return {content.constData(), std::size_t(content.size())};
}

} // namespace

ReplaySource::ReplaySource(const LinkClock *clock, QObject *parent)
    : ByteFeed(parent)
    , m_clock(clock)
    , m_timer(new QTimer(this))
{
    // A coarse timer may fire a little early or late, but tick works out what is due from the
    // clock and not from counting ticks, so the pace does not drift.
    m_timer->setTimerType(Qt::CoarseTimer);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &ReplaySource::tick);
}

bool ReplaySource::load(const QString &path, std::vector<std::uint8_t> &bytes, QString *error)
{
    // Always returns false, so each failure path can return its result directly.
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
    // A FIFO or device gets past the non-blocking open but is refused here, before any read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failWith(QStringLiteral("not a regular file"));
    }
    const auto tooLarge = [&] {
        return failWith(QStringLiteral("larger than %1 MiB").arg(kMaxFileBytes >> 20));
    };
    // The stated size is checked first, so an oversized file is refused without reading it.
    if (st.st_size > kMaxFileBytes) {
        ::close(fd);
        return tooLarge();
    }
    // The size as read, not as stated: the file may still be growing.
    QByteArray content;
    // One spare byte lets a file that has not grown end at read returning 0 without a resize: a
    // 10-byte file gets 11 bytes of room, reads 10, then reads 0.
    content.resize(qsizetype(st.st_size) + 1);
    qsizetype got = 0;
    for (;;) {
        // A full buffer means the file holds more than its stated size.
        if (got == content.size()) {
            if (content.size() > kMaxFileBytes) {
                ::close(fd);
                return tooLarge();
            }
            // Doubling stops at one byte over the cap, so a full buffer of that size proves the
            // file is too large: a file stated at 40 MiB that grows goes to min(80 MiB + 2, 64 MiB
            // + 1), and filling that fails the check above.
            content.resize(std::min<qsizetype>(content.size() * 2, kMaxFileBytes + 1));
        }
        const ssize_t n = ::read(fd, content.data() + got, std::size_t(content.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // errno is saved because close may overwrite it.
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
    // Drops the spare byte and any room the read did not fill.
    content.truncate(got);
    // One pass over the lines both decides and collects.
    if (CaptureText::isPrintable(viewOf(content))) {
        std::vector<std::uint8_t> lineBytes;
        // When readHexLines rejects the text, its partial output is thrown away and the file plays
        // as raw bytes instead.
        if (CaptureText::readHexLines(viewOf(content), lineBytes)) {
            bytes = std::move(lineBytes);
            return true;
        }
    }
    bytes.assign(content.begin(), content.end());
    return true;
}

bool ReplaySource::isHexLines(const QByteArray &content)
{
    std::vector<std::uint8_t> ignored;
    // The same test that load applies, with the parsed bytes thrown away.
    return CaptureText::isPrintable(viewOf(content)) && CaptureText::readHexLines(viewOf(content), ignored);
}

std::vector<std::uint8_t> ReplaySource::hexLineBytes(const QByteArray &content)
{
    std::vector<std::uint8_t> bytes;
    // The return value is ignored, so this gives whatever readHexLines collected even for content
    // that would not count as hex lines.
    CaptureText::readHexLines(viewOf(content), bytes);
    return bytes;
}

bool ReplaySource::holdsFrames(const std::vector<std::uint8_t> &bytes)
{
    // In pieces, so a long capture stops at its first verdict.
    constexpr std::size_t kPiece = 4096;
    FamilyDetector detector;
    // Pieces of 4096 bytes: 10000 bytes are fed as 4096, 4096 and 1808, and feeding stops at the
    // first piece after which the detector has a verdict.
    for (std::size_t at = 0; at < bytes.size() && !detector.verdict(); at += kPiece)
        detector.feed(bytes.data() + at, std::min(kPiece, bytes.size() - at));
    // A leaning without a verdict also counts as holding frames.
    return detector.verdict() || detector.leaning();
}

void ReplaySource::setBytes(const QString &path, std::vector<std::uint8_t> bytes)
{
    m_path = path;
    m_bytes = std::move(bytes);
}

void ReplaySource::start()
{
    // Each start plays again from the first byte.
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
    // Guards against a direct call from a test, or a tick already queued, after stop.
    if (!m_running)
        return;
    const double elapsed = double(m_clock->nowMs() - m_startedAt) / 1000.0;
    // The total due since start, capped at the file size: at 960 bytes a second, 0.5 s in gives
    // 480 bytes.
    const auto due = static_cast<std::size_t>(std::min(double(m_bytes.size()), elapsed * m_rate));
    // At most one driver buffer a tick, as the port would deliver; a replay
    // faster than that falls behind instead of flooding the decoder.
    const std::size_t count = std::min(due > m_position ? due - m_position : 0, kMaxChunk);
    if (count > 0) {
        const std::size_t at = m_position;
        m_position += count;
        // The position advances even with no handler, so the replay still reaches its end.
        if (m_handler)
            m_handler(m_bytes.data() + at, static_cast<int>(count));
    }
    // Checks m_running again because the handler may have stopped the source, in which case
    // finished is not emitted; an empty capture finishes on its first tick.
    if (m_running && m_position >= m_bytes.size()) {
        stop();
        emit finished();
    }
}
