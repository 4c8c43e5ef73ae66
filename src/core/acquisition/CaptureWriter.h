#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// Appends the raw bytes read from the port to a file, for a user to send
// with a bug report. Each delivery is written as it comes (the kernel has it
// within the driver's tick, well inside a second); the first failure closes
// the file and is kept as the reason, and nothing is written after it.
class CaptureWriter
{
public:
    CaptureWriter() = default;
    ~CaptureWriter();
    CaptureWriter(const CaptureWriter &) = delete;
    CaptureWriter &operator=(const CaptureWriter &) = delete;

    // Opens FILE for appending, creating it; false with the reason. Only a
    // regular file or a terminal (a character device) is taken, never a
    // FIFO or a socket, and neither the open nor a write to a device waits.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    // False on the failure that stops the capture (reported once by the caller).
    bool write(const std::uint8_t *data, std::size_t size);

    const QString &path() const { return m_path; }
    const QString &error() const { return m_error; }
    std::uint64_t bytesWritten() const { return m_written; }

private:
    int m_fd = -1;
    QString m_path;
    QString m_error;
    std::uint64_t m_written = 0;
};
