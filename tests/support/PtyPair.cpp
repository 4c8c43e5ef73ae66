/*
 * Wraps the master side of a pseudo-terminal for tests and adds three free helpers. The
 * constructor opens, grants and unlocks the master and records the slave's path; when any step
 * fails the master stays at -1 and the path stays empty. The writes loop until every byte is
 * taken. attributes and lineSpeed read the slave's settings through the master. waitUntil polls a
 * condition while running Qt events, bytesWaiting asks FIONREAD, and processCpuSeconds adds user
 * and system time from getrusage.
 */
#include "PtyPair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

std::uint32_t ptyLineSpeed(int fd); // PtyLineSpeed.cpp: needs the kernel's termios2

PtyPair::PtyPair()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // When opening fails, m_master keeps -1, so isOpen() is false and slavePath() is empty.
    if (m_master < 0)
        return;
    // The slave cannot be opened until both calls succeed; on failure the master is closed again,
    // so the pair reads as not open.
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        closeMaster();
        return;
    }
    m_slavePath = QString::fromLocal8Bit(::ptsname(m_master));
}

PtyPair::~PtyPair()
{
    closeMaster();
}

bool PtyPair::write(const std::string &bytes)
{
    return write(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

bool PtyPair::write(const std::uint8_t *data, std::size_t size)
{
    // Partial writes move the pointer on and try again with the rest. A call cut short by a signal
    // (EINTR) is retried. A return of 0 or any other error gives false, with some bytes possibly
    // already sent.
    while (size > 0) {
        const ssize_t n = ::write(m_master, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void PtyPair::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    // Reset to -1 so a second call, or the destructor after an explicit closeMaster, never closes
    // the descriptor twice.
    m_master = -1;
}

termios PtyPair::attributes() const
{
    // Zero-initialised, so a failing tcgetattr yields an all-zero termios rather than garbage.
    termios t{};
    ::tcgetattr(m_master, &t);
    return t;
}

std::uint32_t PtyPair::lineSpeed() const
{
    // 0 when the TCGETS2 ioctl fails.
    return ptyLineSpeed(m_master);
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The condition is checked one last time at the deadline, so one that became true during
        // the last sleep still counts as success.
        if (timer.elapsed() > timeoutMs)
            return condition();
        // Runs queued events for at most 10 ms, then sleeps 2 ms so the loop does not spin.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

int bytesWaiting(int fd)
{
    int count = 0;
    return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

double processCpuSeconds()
{
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    // Seconds and microseconds are summed separately. For example, user 1 s 600000 µs and system 0
    // s 500000 µs give 1 + 1100000/1e6 = 2.1.
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec)
        + static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}
