#include "acquisition/CaptureWriter.h"

#include "base/WriteAll.h"

#include <QFile>

#include <cerrno>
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
    m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        m_error = errnoText(errno);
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
    const WriteAllResult result = writeAll(m_fd, data, size, ENOSPC);
    m_written += std::uint64_t(result.written);
    if (result.error != 0) {
        m_error = errnoText(result.error);
        close();
        return false;
    }
    return true;
}
