/*
 * Appends raw bytes to a file, creating it with mode 0644 if it is missing. write() loops over
 * partial writes, retries after EINTR and adds each written byte to m_written. Any other failure
 * records the reason and closes the file, so later writes return false until open() succeeds
 * again.
 */
#include "CaptureWriter.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

CaptureWriter::~CaptureWriter()
{
    close();
}

bool CaptureWriter::open(const QString &path)
{
    close();
    m_path = path;
    m_error.clear();
    m_written = 0;
    // O_APPEND keeps an existing capture and adds the new bytes after it.
    m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

void CaptureWriter::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool CaptureWriter::write(const std::uint8_t *data, std::size_t size)
{
    if (m_fd < 0)
        return false;
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that reports zero bytes is recorded as ENOSPC.
            m_error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
            close();
            return false;
        }
        data += n;
        size -= std::size_t(n);
        m_written += std::uint64_t(n);
    }
    return true;
}
