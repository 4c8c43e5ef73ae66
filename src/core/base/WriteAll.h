#pragma once

#include <QString>

#include <cstddef>

// What writeAll did: the bytes written, and the errno it stopped at (0 when
// everything was written).
struct WriteAllResult
{
    std::size_t written = 0;
    int error = 0;
};

// Writes all SIZE bytes to FD, again after each interruption, and stops at
// the first failure. A write(2) that writes nothing without an errno fails
// with `nothingWrittenError`, the caller's reading of it (a full disk, an
// output that went away).
WriteAllResult writeAll(int fd, const void *data, std::size_t size, int nothingWrittenError);

// The system's text for an errno value.
QString errnoText(int error);
