/*
 * Reads raw meter bytes from one of three kinds of source and hands them on in chunks. open()
 * decides the kind and acquires the resource: standard input, a serial device through the driver,
 * or a plain file descriptor. start() then delivers chunks to the chunk handler from the event
 * loop. finish() ends a run by emitting finished() once. close() releases whatever open()
 * acquired, and open() calls it first, so one object can be reopened. The calls must come in the
 * order open(), setChunkHandler(), start().
 */
#include "ByteSource.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Each read takes at most this many bytes into a stack buffer in readStream().
constexpr int kChunkSize = 4096;
}

ByteSource::ByteSource(QObject *parent)
    : QObject(parent)
{
}

ByteSource::~ByteSource()
{
    close();
}

bool ByteSource::open(const QString &source, TSerialDriver::TComPortBaudRate speed)
{
    // Releases any earlier descriptor, driver or notifier, and clears m_finished so that
    // finished() can fire again for the new source.
    close();
    m_error.clear();
    m_finished = false;

    if (source == QLatin1String("-")) {
        m_kind = Kind::StandardInput;
        m_fd = STDIN_FILENO;
        // Not owned, so close() leaves descriptor 0 open.
        m_ownsFd = false;
        return true;
    }

    QString path = source;
    static const QRegularExpression portName(QStringLiteral("^COM([1-4])$"), QRegularExpression::CaseInsensitiveOption);
    const auto match = portName.match(source);
    // A real file whose name looks like a port wins over the mapping: "com3" with no such file
    // opens portDevice(3).
    if (match.hasMatch() && !QFileInfo::exists(source))
        path = TSerialDriver::portDevice(match.captured(1).toInt());

    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        m_error = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }

    if (S_ISCHR(st.st_mode)) {
        m_driver = new TSerialDriver(this);
        m_driver->setDevice(path);
        m_driver->setComPortSpeed(speed);
        // On failure the driver is deleted at once and m_kind stays None.
        if (!m_driver->Connect()) {
            delete m_driver;
            m_driver = nullptr;
            m_error = QStringLiteral("cannot open %1: the port does not exist or is in use").arg(path);
            return false;
        }
        m_kind = Kind::Device;
        return true;
    }

    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_ownsFd = true;
    m_kind = Kind::File;
    return true;
}

void ByteSource::start()
{
    switch (m_kind) {
    case Kind::None:
        // Even with nothing open, finished() still fires, carrying an error.
        finish(QStringLiteral("no source is open"));
        break;
    case Kind::Device:
        // The lambda looks up m_handler at each delivery, so a handler set after start() still
        // takes effect.
        m_driver->setOnReceiveData([this](TSerialDriver *, const std::uint8_t *data, int size) {
            if (m_handler)
                m_handler(data, size);
        });
        connect(m_driver, &TSerialDriver::portLost, this, [this] { finish(); });
        break;
    case Kind::File:
    case Kind::StandardInput: {
        struct stat st {};
        // Standard input redirected from a file is also regular, so it takes the timer path and
        // not the notifier.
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
        // Interrupted or not-ready reads end this call without finishing the run.
        if (errno == EINTR || errno == EAGAIN)
            return;
        // EIO from a terminal whose far end closed is its end, not a failure.
        finish(errno == EIO ? QString() : QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (n == 0) {
        // End of file or stream ends the run with no error.
        finish();
        return;
    }
    if (m_handler)
        m_handler(buffer, static_cast<int>(n));
    // In timer mode each chunk queues the next read at zero delay, so other events are handled
    // between chunks until the run ends.
    if (!m_notifier && !m_finished)
        QTimer::singleShot(0, this, &ByteSource::readStream);
}

void ByteSource::finish(const QString &error)
{
    // finished() is emitted at most once per open().
    if (m_finished)
        return;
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
        // deleteLater, so a notifier whose signal is still being delivered is not destroyed
        // beneath it.
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    // Only descriptors this object opened are closed.
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_ownsFd = false;
    if (m_driver) {
        m_driver->Disconnect();
        m_driver->deleteLater();
        m_driver = nullptr;
    }
    m_kind = Kind::None;
}
