#include "acquisition/ByteSource.h"

#include "acquisition/CaptureText.h"

#include "base/WriteAll.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// What the event loop reads at a time, and what one delivery of a device
// holds at most (the driver's own buffer is no larger).
constexpr int kChunkSize = 4096;
// A file read to its end without the event loop: fewer, larger reads.
constexpr std::size_t kRunChunkSize = 64 * 1024;
// How much of a regular file decides whether it is hex lines.
constexpr std::size_t kHexLineSample = 64 * 1024;

bool hungUp(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

QString cannotOpen(const QString &path, int error)
{
    return QStringLiteral("cannot open %1: %2").arg(path, errnoText(error));
}

} // namespace

ByteSource::ByteSource(QObject *parent)
    : ByteFeed(parent)
{
}

ByteSource::~ByteSource()
{
    close();
}

bool ByteSource::open(const QString &source, TSerialDriver::TComPortBaudRate speed)
{
    close();
    m_error.clear();
    m_finished = false;

    if (source == QLatin1String("-")) {
        // Closed at start, standard input would be whatever descriptor took
        // its number (dmmlink holds it with one that cannot be read); open
        // for writing only, or a directory, it cannot be read either.
        struct stat st {};
        const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY) {
            m_error = QStringLiteral("cannot read standard input: %1").arg(errnoText(EBADF));
            return false;
        }
        if (::fstat(STDIN_FILENO, &st) == 0 && S_ISDIR(st.st_mode)) {
            m_error = QStringLiteral("cannot read standard input: %1").arg(errnoText(EISDIR));
            return false;
        }
        m_kind = Kind::StandardInput;
        m_fd = STDIN_FILENO;
        m_ownsFd = false;
        return true;
    }

    QString path = source;
    static const QRegularExpression portName(QStringLiteral("^COM([1-4])$"), QRegularExpression::CaseInsensitiveOption);
    const auto match = portName.match(source);
    if (match.hasMatch() && !QFileInfo::exists(source))
        path = TSerialDriver::portDevice(match.captured(1).toInt());

    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        m_error = cannotOpen(path, errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        m_error = cannotOpen(path, EISDIR);
        return false;
    }
    if (S_ISCHR(st.st_mode))
        return openCharacterDevice(path, speed);

    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = cannotOpen(path, errno);
        return false;
    }
    m_ownsFd = true;
    m_kind = Kind::File;
    // A capture's first 64 KiB decide whether it is meter-sim's hex lines.
    std::string head(kHexLineSample, '\0');
    const ssize_t sampled = ::pread(m_fd, head.data(), head.size(), 0);
    if (sampled > 0) {
        head.resize(std::size_t(sampled));
        if (CaptureText::looksLikeHexLines(head))
            m_hexLines = std::make_unique<CaptureText::HexLines>();
    }
    return true;
}

bool ByteSource::openCharacterDevice(const QString &path, TSerialDriver::TComPortBaudRate speed)
{
    // Opened once here to learn what it is and, when it cannot be opened,
    // why; without waiting for a carrier. A terminal keeps this descriptor
    // until the driver has its own, so the line is never closed in between
    // (a last close would drop DTR, and with it some cables' power).
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == EBUSY)
            m_error = QStringLiteral("cannot open %1: the port is in use by another program").arg(path);
        else if (error == EACCES)
            m_error = QStringLiteral("cannot open %1: %2 (serial ports are for the group dialout: "
                                     "sudo adduser $USER dialout, then log in again)")
                          .arg(path, errnoText(error));
        else
            m_error = cannotOpen(path, error);
        return false;
    }

    if (!::isatty(fd)) {
        // /dev/null, /dev/zero, /dev/urandom, ...: bytes like any stream's,
        // read with waiting.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        m_fd = fd;
        m_ownsFd = true;
        m_kind = Kind::File;
        return true;
    }

    m_driver = new TSerialDriver(this);
    m_driver->setDevice(path);
    m_driver->setComPortSpeed(speed);
    const bool connected = m_driver->Connect();
    ::close(fd);
    if (!connected) {
        delete m_driver;
        m_driver = nullptr;
        // It opened a moment ago, so what the driver met is the lock of a
        // program that holds the port.
        m_error = QStringLiteral("cannot open %1: the port is in use by another program").arg(path);
        return false;
    }
    m_kind = Kind::Device;
    return true;
}

void ByteSource::start()
{
    switch (m_kind) {
    case Kind::None:
        finish(QStringLiteral("no source is open"));
        break;
    case Kind::Device:
        m_driver->setOnReceiveData([this](TSerialDriver *, const std::uint8_t *data, int size) {
            deliver(data, static_cast<std::size_t>(size));
        });
        connect(m_driver, &TSerialDriver::portLost, this, [this] { finish(); });
        break;
    case Kind::File:
    case Kind::StandardInput: {
        struct stat st {};
        const bool regular = ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
        if (regular) {
            // A regular file is always readable: read it from the event loop
            // in chunks without waiting for anything.
            QTimer::singleShot(0, this, &ByteSource::readStream);
        } else {
            // A pipe, FIFO or terminal: wake when bytes arrive, so each chunk
            // is handed on as soon as it is there.
            m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
            connect(m_notifier, &QSocketNotifier::activated, this, &ByteSource::readStream);
        }
        break;
    }
    }
}

void ByteSource::readStream()
{
    if (m_finished || m_fd < 0)
        return;
    std::uint8_t buffer[kChunkSize];
    const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN)
            return;
        // EIO from a terminal whose far end closed is its end, not a failure.
        finish(errno == EIO ? QString() : errnoText(errno));
        return;
    }
    if (n == 0) {
        finish();
        return;
    }
    deliver(buffer, static_cast<std::size_t>(n));
    if (!m_notifier && !m_finished)
        QTimer::singleShot(0, this, &ByteSource::readStream);
}

void ByteSource::run(const WantedBytes &wanted)
{
    switch (m_kind) {
    case Kind::None:
        finish(QStringLiteral("no source is open"));
        break;
    case Kind::Device:
        runDevice(wanted);
        break;
    case Kind::File:
    case Kind::StandardInput:
        runStream();
        break;
    }
}

void ByteSource::runStream()
{
    std::vector<std::uint8_t> buffer(kRunChunkSize);
    while (!m_finished) {
        const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
        if (n > 0) {
            deliver(buffer.data(), static_cast<std::size_t>(n));
        } else if (n == 0) {
            finish();
        } else if (errno == EAGAIN) {
            // A descriptor inherited in non-blocking mode: wait for it here.
            pollfd p{m_fd, POLLIN, 0};
            ::poll(&p, 1, -1);
        } else if (errno != EINTR) {
            finish(errno == EIO ? QString() : errnoText(errno));
        }
    }
}

void ByteSource::runDevice(const WantedBytes &wanted)
{
    // The driver opened the line (settings, lock, DTR) and reads it only on
    // its timer, which never runs here; its descriptor is read directly.
    //
    // A terminal wakes a waiting reader for every run of bytes it queues, one
    // byte at a time at a meter's pace, whatever VMIN says: VMIN only decides
    // whether the wake-up returns. So the reader sleeps instead for as long
    // as the line takes to bring the bytes that can end the pending frame
    // (ten bit times a byte), then takes what has come, and wakes about once
    // a frame. Only a quiet line is waited for in the kernel, until its
    // next byte.
    const int fd = m_driver->PortHandle();
    // With VMIN 0 an empty line would read as its end; with 1 it reads as
    // "nothing yet", and an end only once it has hung up.
    termios line {};
    if (::tcgetattr(fd, &line) == 0 && (line.c_cc[VMIN] != 1 || line.c_cc[VTIME] != 0)) {
        line.c_cc[VMIN] = 1;
        line.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &line);
    }
    // The sleeps may end up to a byte's time late: the kernel can then wake
    // the reader together with other work instead of for it alone, and a
    // line still leaves before the next byte would have arrived.
    const int slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    ::prctl(PR_SET_TIMERSLACK, 10'000'000'000UL / TSerialDriver::baudRateOf(m_driver->ComPortSpeed()), 0, 0, 0);
    std::uint8_t buffer[kChunkSize];
    while (!m_finished) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            deliver(buffer, static_cast<std::size_t>(n));
            // A full buffer may have left more behind: take it at once.
            if (static_cast<std::size_t>(n) < sizeof buffer && !m_finished) {
                // At the line's speed now: finding the family may change it.
                const long long byteNanoseconds = 10'000'000'000LL / TSerialDriver::baudRateOf(m_driver->ComPortSpeed());
                const long long due = static_cast<long long>(wanted ? wanted() : 1) * byteNanoseconds;
                timespec pause{static_cast<time_t>(due / 1'000'000'000LL), static_cast<long>(due % 1'000'000'000LL)};
                while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
                }
            }
        } else if ((n < 0 && errno == EAGAIN) || (n == 0 && !hungUp(fd))) {
            // Nothing yet (a line whose VMIN a speed change reset to 0 reads
            // as empty too): the line is quiet, wait for its next byte.
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR)
                finish(errnoText(errno));
        } else if (n == 0 || errno == EIO) {
            // A line that hung up (adapter pulled, far end closed) has ended.
            finish();
        } else if (errno != EINTR) {
            finish(errnoText(errno));
        }
    }
    if (slack > 0)
        ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0, 0, 0);
}

void ByteSource::deliver(const std::uint8_t *data, std::size_t size)
{
    if (!m_handler || m_finished)
        return;
    if (!m_hexLines) {
        m_handler(data, static_cast<int>(size));
        return;
    }
    m_lineBytes.clear();
    m_hexLines->feed(std::string_view(reinterpret_cast<const char *>(data), size), m_lineBytes);
    if (!m_lineBytes.empty())
        m_handler(m_lineBytes.data(), static_cast<int>(m_lineBytes.size()));
}

void ByteSource::finish(const QString &error)
{
    if (m_finished)
        return;
    if (m_hexLines && error.isEmpty() && m_handler) {
        // The last line, without a line feed after it.
        m_lineBytes.clear();
        m_hexLines->finish(m_lineBytes);
        if (!m_lineBytes.empty())
            m_handler(m_lineBytes.data(), static_cast<int>(m_lineBytes.size()));
    }
    m_finished = true;
    m_error = error;
    if (m_notifier)
        m_notifier->setEnabled(false);
    emit finished();
}

void ByteSource::close()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_ownsFd = false;
    if (m_driver) {
        m_driver->Disconnect();
        m_driver->deleteLater();
        m_driver = nullptr;
    }
    m_hexLines.reset();
    m_kind = Kind::None;
}
