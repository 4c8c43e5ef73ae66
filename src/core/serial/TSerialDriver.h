#pragma once

#include "protocol/Protocol.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QSerialPort;
class QTimer;

// The program's only input: opens one of the ports COM1 to COM4, configures
// the line and polls it on a timer, handing every non-empty run of received
// bytes to OnReceiveData. It sends only what it is handed (Send: the request
// of a meter that answers when asked). The main window owns one
// instance, COMM2; the headless --decode reads through one as well.
//
// Port N stands for a device: --port N=DEVICE (setPortDevice), else the
// environment's DMMLINK_COM<N>, else the device the user chose for it in
// "デバイス設定" (PortChoices), else /dev/ttyS<N-1>.
class TSerialDriver : public QObject
{
    Q_OBJECT

public:
    enum TComPortNumber : std::uint8_t { pnCOM1, pnCOM2, pnCOM3, pnCOM4 };
    enum TComPortBaudRate : std::uint8_t {
        br110, br300, br600, br1200, br2400, br4800, br9600, br14400,
        br19200, br38400, br56000, br57600, br115200
    };
    enum TComPortDataBits : std::uint8_t { db5BITS, db6BITS, db7BITS, db8BITS };
    enum TComPortStopBits : std::uint8_t { sb1BITS, sb1HALFBITS, sb2BITS };
    enum TComPortParity : std::uint8_t { ptNONE, ptODD, ptEVEN, ptMARK, ptSPACE };
    enum TComPortHwHandshaking : std::uint8_t { hhNONE, hhRTSCTS };
    enum TComPortSwHandshaking : std::uint8_t { shNONE, shXONXOFF };

    static constexpr std::array<std::uint32_t, 13> PortBaudTable = {
        110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200};

    // Sender, the first received byte, and the count (at least 1). The bytes
    // live in the driver's buffer until the next poll: copy what you keep.
    using TComPortReceiveDataEvent = std::function<void(TSerialDriver *sender, const std::uint8_t *data, int size)>;

    explicit TSerialDriver(QObject *parent = nullptr);
    ~TSerialDriver() override;

    // Opens and configures the port and starts polling; true when the port is
    // open afterwards. Already open: true at once, nothing re-applied.
    bool Connect();
    // Stops polling and closes the port; nothing when closed.
    void Disconnect();
    bool Connected() const { return m_portHandle > 0; }
    // Line settings, a purge of both queues and the queue sizes to the open port.
    void ApplySettings();
    void FlushBuffers(bool inBuffer, bool outBuffer);
    // One poll tick; the timer calls it, tests may too.
    void PollPort();

    // 0 while closed, the open descriptor while open, -1 after a failed open.
    int PortHandle() const { return m_portHandle; }
    // Why the last Connect failed: a QSerialPort::SerialPortError and its
    // text; NoError (0) and empty once a Connect succeeds.
    int lastOpenError() const { return m_openError; }
    QString lastOpenErrorString() const { return m_openErrorString; }

    TComPortNumber ComPort() const { return m_comPort; }
    void setComPort(TComPortNumber port);
    TComPortBaudRate ComPortSpeed() const { return m_speed; }
    void setComPortSpeed(TComPortBaudRate speed);
    TComPortDataBits ComPortDataBits() const { return m_dataBits; }
    void setComPortDataBits(TComPortDataBits bits);
    TComPortStopBits ComPortStopBits() const { return m_stopBits; }
    void setComPortStopBits(TComPortStopBits bits);
    TComPortParity ComPortParity() const { return m_parity; }
    void setComPortParity(TComPortParity parity);
    TComPortHwHandshaking ComPortHwHandshaking() const { return m_hwHandshaking; }
    void setComPortHwHandshaking(TComPortHwHandshaking mode);
    TComPortSwHandshaking ComPortSwHandshaking() const { return m_swHandshaking; }
    void setComPortSwHandshaking(TComPortSwHandshaking mode);
    std::uint16_t ComPortInBufSize() const { return m_inBufSize; }
    void setComPortInBufSize(std::uint16_t size);
    std::uint16_t ComPortOutBufSize() const { return m_outBufSize; }
    void setComPortOutBufSize(std::uint16_t size);
    std::uint16_t ComPortPollingDelay() const { return m_pollingDelay; }
    void setComPortPollingDelay(std::uint16_t milliseconds);
    // A protocol's line in one go: speed, data bits, parity, stop bits and
    // the modem lines, applied at once to an open port and at every open.
    // A speed outside the table keeps the current one (false then).
    bool setLineSettings(const LineSettings &line);
    // The line as set now.
    LineSettings lineSettings() const;
    // Writes the bytes to the open port at once; false when closed or when
    // the device refuses them.
    bool Send(const std::uint8_t *data, std::size_t size);
    bool EnableDTROnOpen() const { return m_enableDtrOnOpen; }
    void setEnableDTROnOpen(bool enable);
    std::uint16_t OutputTimeout() const { return m_outputTimeout; }
    void setOutputTimeout(std::uint16_t milliseconds);
    const TComPortReceiveDataEvent &OnReceiveData() const { return m_onReceiveData; }
    void setOnReceiveData(TComPortReceiveDataEvent handler);

    // "COM1" to "COM4": what the user sees and chooses.
    QString portName() const;
    // The device Connect opens: the instance's own device if one is set,
    // otherwise the device of ComPort.
    QString device() const;
    // Makes this driver open DEVICE whatever ComPort says (the headless
    // decoder reads a device named on its command line); empty undoes it.
    void setDevice(const QString &device) { m_device = device; }

    // What the driver asked of the modem lines at the last ApplySettings. A
    // device without modem lines (a pseudo-terminal) refuses, and the refusal
    // is ignored; this is what the driver meant to set.
    bool dtrRequested() const { return m_dtrRequested; }
    bool rtsRequested() const { return m_rtsRequested; }
    // Period of the running poll timer in milliseconds; 0 while it is stopped.
    int pollPeriod() const;

    static void setPortDevice(int n, const QString &device);
    static QString portDevice(int n);
    // The device the command line or the environment names for port n, for
    // this run; empty when neither does. `fromCommandLine` tells which.
    static QString portDeviceOverride(int n, bool *fromCommandLine = nullptr);
    // What port n stands for when nothing names a device for it.
    static QString defaultPortDevice(int n);

    static std::uint32_t baudRateOf(TComPortBaudRate rate) { return PortBaudTable[rate]; }
    // The table entry for a rate in bit/s, or br9600 (the default) when none matches.
    static TComPortBaudRate baudRateFor(std::uint32_t bitsPerSecond, bool *found = nullptr);

signals:
    // The device went away while open (a USB adapter pulled out, the far end
    // of a pseudo-terminal closed). The driver has closed the port quietly by
    // then; Connect tries it again.
    void portLost();

private:
    void restartTimer();
    void onPortError(int error);
    void closePort();

    int m_portHandle = 0;
    int m_openError = 0;
    QString m_openErrorString;
    TComPortNumber m_comPort = pnCOM2;
    TComPortBaudRate m_speed = br9600;
    TComPortDataBits m_dataBits = db8BITS;
    TComPortStopBits m_stopBits = sb1BITS;
    TComPortParity m_parity = ptNONE;
    TComPortHwHandshaking m_hwHandshaking = hhNONE;
    TComPortSwHandshaking m_swHandshaking = shNONE;
    std::uint16_t m_inBufSize = 2048;
    std::uint16_t m_outBufSize = 2048;
    TComPortReceiveDataEvent m_onReceiveData;
    std::uint16_t m_pollingDelay = 50;
    bool m_enableDtrOnOpen = true;
    // RTS raised without RTS/CTS (a cable powered from it).
    bool m_rtsOnOpen = false;
    std::uint16_t m_outputTimeout = 4000;
    std::vector<std::uint8_t> m_receiveBuffer;

    QString m_device;
    bool m_dtrRequested = false;
    bool m_rtsRequested = false;
    QSerialPort *m_port = nullptr;
    // Set once the device has gone away: the port is closed already, the
    // bytes it had gathered wait here for the ticks that still deliver them.
    bool m_lost = false;
    std::vector<std::uint8_t> m_leftover;
    int m_readErrorsSinceTick = 0;
    QTimer *m_pollTimer = nullptr;
};
