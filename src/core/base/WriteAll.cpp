/*
 * writeAll keeps calling write(2) from the first unwritten byte until all bytes are written or a
 * write fails. For example, 10 bytes written as 4 and then 6 take two calls. errnoText turns a
 * stopping errno into the system's message.
 */
#include "base/WriteAll.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

WriteAllResult writeAll(int fd, const void *data, std::size_t size, int nothingWrittenError)
{
    WriteAllResult result;
    const auto *bytes = static_cast<const char *>(data);
    while (result.written < size) {
        const ssize_t n = ::write(fd, bytes + result.written, size - result.written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so the caller's chosen code stands in for it;
            // result.written still counts what went out before the failure.
            result.error = n < 0 ? errno : nothingWrittenError;
            break;
        }
        result.written += static_cast<std::size_t>(n);
    }
    return result;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
