#include "acquisition/CaptureWriter.h"

#include "base/WriteAll.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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
    const QByteArray name = QFile::encodeName(path);
    // Without O_NONBLOCK a FIFO nobody reads would hold the window in here.
    m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    const int openError = errno;
    struct stat st;
    const bool looked = m_fd >= 0 ? ::fstat(m_fd, &st) == 0 : ::stat(name.constData(), &st) == 0;
    // A capture goes to a file, or to a terminal (or another character
    // device) to be watched; a FIFO or a socket waits on whoever is at the
    // other end, and would hold up the window.
    if (looked && !S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
        close();
        m_error = QStringLiteral("not a regular file or a terminal");
        return false;
    }
    if (m_fd < 0) {
        m_error = errnoText(openError);
        return false;
    }
    // A device stays non-blocking: a terminal held by Ctrl+S stops the
    // capture with its reason rather than the window.
    if (S_ISREG(st.st_mode))
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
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
