#include "serial/TSerialDriver.h"

#include "serial/PortChoices.h"

#include <QSerialPort>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

std::array<QString, 4> &portDevices()
{
    static std::array<QString, 4> devices;
    return devices;
}

// The original's timer never ticks faster than this, whatever period it is
// given; a zero period on a QTimer would spin the event loop instead.
constexpr int kMinimumPollPeriod = 10;

} // namespace

TSerialDriver::TSerialDriver(QObject *parent)
    : QObject(parent)
    , m_receiveBuffer(m_inBufSize)
    , m_pollTimer(new QTimer(this))
{
    m_pollTimer->setTimerType(Qt::CoarseTimer);
    connect(m_pollTimer, &QTimer::timeout, this, &TSerialDriver::PollPort);
}

TSerialDriver::~TSerialDriver()
{
    Disconnect();
}

void TSerialDriver::setPortDevice(int n, const QString &device)
{
    if (n >= 1 && n <= 4)
        portDevices()[n - 1] = device;
}

QString TSerialDriver::portDevice(int n)
{
    if (n < 1 || n > 4)
        return {};
    const QString named = portDeviceOverride(n);
    if (!named.isEmpty())
        return named;
    const QString chosen = PortChoices::device(n);
    if (!chosen.isEmpty())
        return chosen;
    return defaultPortDevice(n);
}

QString TSerialDriver::portDeviceOverride(int n, bool *fromCommandLine)
{
    if (fromCommandLine)
        *fromCommandLine = false;
    if (n < 1 || n > 4)
        return {};
    if (!portDevices()[n - 1].isEmpty()) {
        if (fromCommandLine)
            *fromCommandLine = true;
        return portDevices()[n - 1];
    }
    return qEnvironmentVariable(qPrintable(QStringLiteral("DMMLINK_COM%1").arg(n)));
}

QString TSerialDriver::defaultPortDevice(int n)
{
    if (n < 1 || n > 4)
        return {};
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(n);
#else
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
#endif
}

TSerialDriver::TComPortBaudRate TSerialDriver::baudRateFor(std::uint32_t bitsPerSecond, bool *found)
{
    const auto it = std::find(PortBaudTable.begin(), PortBaudTable.end(), bitsPerSecond);
    if (found)
        *found = it != PortBaudTable.end();
    return it == PortBaudTable.end() ? br9600 : static_cast<TComPortBaudRate>(it - PortBaudTable.begin());
}

QString TSerialDriver::portName() const
{
    return QStringLiteral("COM%1").arg(QChar(u'1' + m_comPort));
}

QString TSerialDriver::device() const
{
    return m_device.isEmpty() ? portDevice(m_comPort + 1) : m_device;
}

bool TSerialDriver::Connect()
{
    if (Connected())
        return true;

    auto *port = new QSerialPort(this);
    port->setPortName(device());
    // QSerialPort takes a lock file and TIOCEXCL, so a second program (or a
    // second driver here) cannot open the port while we hold it.
    if (!port->open(QIODevice::ReadWrite)) {
        m_openError = port->error();
        m_openErrorString = port->errorString();
        delete port;
        m_portHandle = -1;
        return false;
    }
    m_port = port;
    m_openError = QSerialPort::NoError;
    m_openErrorString.clear();
    // QSerialPort would read every byte the moment it arrives, waking the
    // program a few hundred times a second at 2400 bit/s. Holding it to one
    // byte stops its reading until the next tick, which takes the rest
    // straight from the line: two wake-ups per tick at most.
    m_port->setReadBufferSize(1);
    // Better still, its read notifier is switched off before any byte
    // arrives, so the line wakes the program only on the tick. (The
    // notifier is QSerialPort's child; should that change, the one-byte
    // buffer above still holds.)
    for (QSocketNotifier *notifier : m_port->findChildren<QSocketNotifier *>())
        if (notifier->type() == QSocketNotifier::Read)
            notifier->setEnabled(false);
    m_lost = false;
    m_leftover.clear();
    m_readErrorsSinceTick = 0;
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) { onPortError(e); });
    // A descriptor of 0 is possible only with standard input closed; the
    // handle must still read as open.
    m_portHandle = std::max(1, static_cast<int>(m_port->handle()));

    ApplySettings();
    // Reads never wait: the tick takes whatever QSerialPort has gathered.
    restartTimer();
    return true;
}

void TSerialDriver::Disconnect()
{
    if (!Connected())
        return;
    m_pollTimer->stop();
    closePort();
    m_lost = false;
    m_leftover.clear();
    m_portHandle = 0;
}

void TSerialDriver::closePort()
{
    if (!m_port)
        return;
    QSerialPort *port = m_port;
    m_port = nullptr;
    port->disconnect(this);
    port->close();
    // Deleted later: this may run inside the port's own signal.
    port->deleteLater();
}

void TSerialDriver::onPortError(int error)
{
    if (!m_port || (error != QSerialPort::ReadError && error != QSerialPort::ResourceError))
        return;
    // A hung-up line (a USB adapter pulled out, the far end of a
    // pseudo-terminal closed) fails every read from now on, and QSerialPort
    // would retry it as fast as the event loop turns. Close the device at
    // once, keep what it had gathered for the next ticks, and report the loss
    // once that is delivered. Other read errors are dropped as before, unless
    // they repeat so fast that they amount to the same spin.
    pollfd p{static_cast<int>(m_port->handle()), POLLIN, 0};
    const bool hungUp = ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
    if (!hungUp && ++m_readErrorsSinceTick < 100)
        return;
    const QByteArray rest = m_port->readAll();
    m_leftover.insert(m_leftover.end(), rest.begin(), rest.end());
    m_lost = true;
    closePort();
}

void TSerialDriver::ApplySettings()
{
    if (!Connected())
        return;
    if (!m_port) {
        // The device is gone; only the purge has something left to act on.
        FlushBuffers(true, true);
        return;
    }

    m_port->setBaudRate(static_cast<qint32>(PortBaudTable[m_speed]));
    m_port->setDataBits(static_cast<QSerialPort::DataBits>(5 + m_dataBits));
    switch (m_parity) {
    case ptNONE: m_port->setParity(QSerialPort::NoParity); break;
    case ptODD: m_port->setParity(QSerialPort::OddParity); break;
    case ptEVEN: m_port->setParity(QSerialPort::EvenParity); break;
    case ptMARK: m_port->setParity(QSerialPort::MarkParity); break;
    case ptSPACE: m_port->setParity(QSerialPort::SpaceParity); break;
    }
    // One and a half stop bits exist on Windows only; elsewhere the port
    // refuses and keeps its setting, like any other refused setting.
    m_port->setStopBits(m_stopBits == sb1BITS ? QSerialPort::OneStop
                        : m_stopBits == sb2BITS ? QSerialPort::TwoStop
                                                : QSerialPort::OneAndHalfStop);
    // QSerialPort knows one flow control at a time; RTS/CTS wins if both are set.
    if (m_hwHandshaking == hhRTSCTS)
        m_port->setFlowControl(QSerialPort::HardwareControl);
    else if (m_swHandshaking == shXONXOFF)
        m_port->setFlowControl(QSerialPort::SoftwareControl);
    else
        m_port->setFlowControl(QSerialPort::NoFlowControl);

    m_dtrRequested = m_enableDtrOnOpen;
    m_port->setDataTerminalReady(m_dtrRequested);
    // With RTS/CTS the line's driver owns RTS; otherwise RTS is held low,
    // unless the line asks for it raised (a cable powered from it).
    m_rtsRequested = m_hwHandshaking == hhRTSCTS || m_rtsOnOpen;
    if (m_hwHandshaking != hhRTSCTS)
        m_port->setRequestToSend(m_rtsOnOpen);

    FlushBuffers(true, true);
    // The queue sizes stay settings: the input size bounds every read, and
    // the kernel keeps its own queues. Settings results are not examined.
    m_port->clearError();
}

void TSerialDriver::FlushBuffers(bool inBuffer, bool outBuffer)
{
    if (!Connected())
        return;
    if (inBuffer)
        m_leftover.clear();
    if (!m_port)
        return;
    QSerialPort::Directions directions;
    if (inBuffer)
        directions |= QSerialPort::Input;
    if (outBuffer)
        directions |= QSerialPort::Output;
    if (directions)
        m_port->clear(directions);
}

void TSerialDriver::PollPort()
{
    if (!Connected())
        return;
    m_readErrorsSinceTick = 0;

    qint64 count = 0;
    if (m_port && !m_receiveBuffer.empty()) {
        // QSerialPort holds at most one byte (see Connect); it is older than
        // anything still queued on the line, so it comes first. Reading from
        // it turns its notifier back on, so it is only asked when it has one.
        char *buffer = reinterpret_cast<char *>(m_receiveBuffer.data());
        const qint64 size = static_cast<qint64>(m_receiveBuffer.size());
        if (m_port->bytesAvailable() > 0)
            count = std::max<qint64>(0, m_port->read(buffer, size));
        if (count < size) {
            const ssize_t n = ::read(static_cast<int>(m_port->handle()), buffer + count, static_cast<size_t>(size - count));
            if (n > 0) {
                count += n;
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // End of file or a hard error on a terminal: it has hung up.
                onPortError(QSerialPort::ResourceError);
            }
        }
    } else if (!m_port) {
        count = static_cast<qint64>(std::min(m_leftover.size(), m_receiveBuffer.size()));
        std::copy_n(m_leftover.begin(), count, m_receiveBuffer.begin());
        m_leftover.erase(m_leftover.begin(), m_leftover.begin() + count);
    }
    if (count > 0 && m_onReceiveData)
        m_onReceiveData(this, m_receiveBuffer.data(), static_cast<int>(count));

    // Once the device has gone and its last bytes are delivered, the driver
    // is closed like after Disconnect, and says so once. The handler may have
    // disconnected already.
    if (Connected() && m_lost && (m_leftover.empty() || m_receiveBuffer.empty())) {
        Disconnect();
        emit portLost();
    }
}

int TSerialDriver::pollPeriod() const
{
    return m_pollTimer->isActive() ? m_pollTimer->interval() : 0;
}

void TSerialDriver::restartTimer()
{
    m_pollTimer->start(std::max<int>(m_pollingDelay, kMinimumPollPeriod));
}

void TSerialDriver::setComPort(TComPortNumber port)
{
    if (!Connected())
        m_comPort = port;
}

void TSerialDriver::setComPortSpeed(TComPortBaudRate speed)
{
    m_speed = speed;
    ApplySettings();
}

void TSerialDriver::setComPortDataBits(TComPortDataBits bits)
{
    m_dataBits = bits;
    ApplySettings();
}

void TSerialDriver::setComPortStopBits(TComPortStopBits bits)
{
    m_stopBits = bits;
    ApplySettings();
}

void TSerialDriver::setComPortParity(TComPortParity parity)
{
    m_parity = parity;
    ApplySettings();
}

void TSerialDriver::setComPortHwHandshaking(TComPortHwHandshaking mode)
{
    m_hwHandshaking = mode;
    ApplySettings();
}

void TSerialDriver::setComPortSwHandshaking(TComPortSwHandshaking mode)
{
    m_swHandshaking = mode;
    ApplySettings();
}

void TSerialDriver::setComPortInBufSize(std::uint16_t size)
{
    if (Connected())
        return;
    m_inBufSize = size;
    std::vector<std::uint8_t>(size).swap(m_receiveBuffer);
}

void TSerialDriver::setComPortOutBufSize(std::uint16_t size)
{
    // Accepted open or closed; the next ApplySettings hands it on.
    m_outBufSize = size;
}

void TSerialDriver::setComPortPollingDelay(std::uint16_t milliseconds)
{
    if (milliseconds == m_pollingDelay)
        return;
    m_pollingDelay = milliseconds;
    if (Connected())
        restartTimer();
}

bool TSerialDriver::setLineSettings(const LineSettings &line)
{
    bool known = false;
    const TComPortBaudRate speed = baudRateFor(static_cast<std::uint32_t>(std::max(0, line.baud)), &known);
    if (known)
        m_speed = speed;
    m_dataBits = static_cast<TComPortDataBits>(std::clamp(line.dataBits, 5, 8) - 5);
    m_parity = line.parity == 'O' ? ptODD : line.parity == 'E' ? ptEVEN : ptNONE;
    m_stopBits = line.stopBits == 2 ? sb2BITS : sb1BITS;
    m_enableDtrOnOpen = line.dtr;
    m_rtsOnOpen = line.rts;
    ApplySettings();
    return known;
}

LineSettings TSerialDriver::lineSettings() const
{
    LineSettings line;
    line.baud = static_cast<int>(PortBaudTable[m_speed]);
    line.dataBits = 5 + m_dataBits;
    line.parity = m_parity == ptODD ? 'O' : m_parity == ptEVEN ? 'E' : m_parity == ptMARK ? 'M' : m_parity == ptSPACE ? 'S' : 'N';
    line.stopBits = m_stopBits == sb2BITS ? 2 : 1;
    line.dtr = m_enableDtrOnOpen;
    line.rts = m_rtsOnOpen;
    return line;
}

bool TSerialDriver::Send(const std::uint8_t *data, std::size_t size)
{
    if (!m_port || size == 0)
        return m_port != nullptr;
    // Straight to the descriptor, like the reads: a request is a few bytes
    // and must leave now, not when the event loop next turns.
    const int fd = static_cast<int>(m_port->handle());
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

void TSerialDriver::setEnableDTROnOpen(bool enable)
{
    m_enableDtrOnOpen = enable;
}

void TSerialDriver::setOutputTimeout(std::uint16_t milliseconds)
{
    m_outputTimeout = milliseconds;
}

void TSerialDriver::setOnReceiveData(TComPortReceiveDataEvent handler)
{
    m_onReceiveData = std::move(handler);
}
