#pragma once

#include "serial/TSerialDriver.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <functional>

class QSocketNotifier;

// Raw meter bytes from a capture file, standard input, or a serial device,
// handed on in chunks in arrival order. A device is read through the real
// serial driver at the given line speed and polled as the window polls it,
// so the headless decoder and the window meet at the same frame handler.
class ByteSource : public QObject
{
    Q_OBJECT

public:
    enum class Kind { None, File, StandardInput, Device };
    using ChunkHandler = std::function<void(const std::uint8_t *data, int size)>;

    explicit ByteSource(QObject *parent = nullptr);
    ~ByteSource() override;

    // "-" is standard input; "COM1" to "COM4" (when no such file exists) is
    // that port's device; a character device is opened through the driver;
    // anything else is read as a file (a FIFO included). A device is opened
    // here, so a busy or missing port is reported before start(). False with
    // a one-line reason in errorString() when the source cannot be opened.
    bool open(const QString &source, TSerialDriver::TComPortBaudRate speed = TSerialDriver::br2400);
    Kind kind() const { return m_kind; }
    QString errorString() const { return m_error; }
    // The driver reading a device, for inspection; null for other sources.
    TSerialDriver *driver() const { return m_driver; }

    void setChunkHandler(ChunkHandler handler) { m_handler = std::move(handler); }

    // Starts delivering from the event loop. finished() follows the end of a
    // file or stream, a read error, or a device that hangs up.
    void start();
    void close();

signals:
    void finished();

private:
    void readStream();
    void finish(const QString &error = {});

    Kind m_kind = Kind::None;
    ChunkHandler m_handler;
    QString m_error;
    int m_fd = -1;
    bool m_ownsFd = false;
    bool m_finished = false;
    QSocketNotifier *m_notifier = nullptr;
    TSerialDriver *m_driver = nullptr;
};
