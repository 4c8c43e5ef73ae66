#pragma once

#include "acquisition/ByteFeed.h"
#include "serial/TSerialDriver.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
namespace CaptureText {
class HexLines;
}

// Raw meter bytes from a capture file, standard input, or a serial device,
// handed on in chunks in arrival order. A device is opened through the real
// serial driver at the given line speed, so the headless decoder and the
// window meet at the same frame handler and the same line settings.
//
// Bytes flow in one of two ways: start() delivers from the event loop (the
// window plays a capture so, and a device is polled as the window polls its
// port); run() reads to the end on the calling thread with no event loop at
// all, sleeping in the kernel until bytes are there (the headless decoder).
class ByteSource : public ByteFeed
{
    Q_OBJECT

public:
    // File: a regular file, a FIFO, or a character device that is no
    // terminal (/dev/null is an empty stream, /dev/zero an endless one).
    enum class Kind { None, File, StandardInput, Device };
    // How many bytes the reader of a device needs before it has anything to
    // do; asked again after every delivery.
    using WantedBytes = std::function<std::size_t()>;

    explicit ByteSource(QObject *parent = nullptr);
    ~ByteSource() override;

    // "-" is standard input; "COM1" to "COM4" (when no such file exists) is
    // that port's device; a terminal device is opened through the driver;
    // anything else is read as a stream. A device is opened here, so a busy or
    // missing port is reported before any byte flows. False with a one-line
    // reason in errorString() when the source cannot be opened or read (a
    // directory, standard input closed or open for writing only).
    bool open(const QString &source, TSerialDriver::TComPortBaudRate speed = TSerialDriver::br2400);
    Kind kind() const { return m_kind; }
    // Why the source could not be opened, or why reading it failed; empty
    // after an ordinary end (end of file, a line that hung up).
    QString errorString() const { return m_error; }
    // The driver reading a device, for inspection; null for other sources.
    TSerialDriver *driver() const { return m_driver; }

    // Starts delivering from the event loop. finished() follows the end of a
    // file or stream, a read error, or a device that hangs up.
    void start() override;
    // Reads to the end on this thread without an event loop and returns
    // then, after finished(). A file goes in large chunks, a stream as its
    // bytes arrive. A device is read after the time its line speed needs to
    // bring `wanted()` more bytes (1 when not given), so a meter's line wakes
    // the reader about once a frame however its bytes trickle in.
    void run(const WantedBytes &wanted = {});
    // Ends the delivery from inside the chunk handler: finished() follows
    // and no further chunk is handed on.
    void stop() override { finish(); }
    void close();

private:
    bool openCharacterDevice(const QString &path, TSerialDriver::TComPortBaudRate speed);
    void readStream();
    void runStream();
    void runDevice(const WantedBytes &wanted);
    void deliver(const std::uint8_t *data, std::size_t size);
    void finish(const QString &error = {});

    Kind m_kind = Kind::None;
    QString m_error;
    int m_fd = -1;
    bool m_ownsFd = false;
    bool m_finished = false;
    QSocketNotifier *m_notifier = nullptr;
    TSerialDriver *m_driver = nullptr;
    // A regular file of hex lines is handed on as the bytes of its lines,
    // as the replay plays it.
    std::unique_ptr<CaptureText::HexLines> m_hexLines;
    std::vector<std::uint8_t> m_lineBytes;
};
