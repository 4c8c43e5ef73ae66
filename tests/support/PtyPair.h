#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <termios.h>

// A pseudo-terminal whose slave side stands in for a serial port: the code
// under test opens slavePath() as its device, the test plays the meter on the
// master side and reads the line settings back from there.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isOpen() const { return m_master >= 0; }
    int master() const { return m_master; }
    QString slavePath() const { return m_slavePath; }

    // Writes everything (the slave's queue holds about 4 KiB); false on error.
    bool write(const std::string &bytes);
    bool write(const std::uint8_t *data, std::size_t size);
    // The far end goes away: the slave side reads a hang-up from now on.
    void closeMaster();

    // The slave's line settings as the master sees them.
    termios attributes() const;
    // The slave's line speed in bit/s, custom rates (14400, 56000) included.
    std::uint32_t lineSpeed() const;

private:
    int m_master = -1;
    QString m_slavePath;
};

// Runs the event loop until the condition holds or the time is up; the
// condition's value at the end. The time is only ever reached by a failing
// test, so it is generous: a busy machine may stall a process for seconds.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000);
// Bytes that have reached the input queue of the terminal open as `fd` and
// wait to be read; -1 on error. What a tick of a driver on `fd` would find.
int bytesWaiting(int fd);
// CPU time (user + system) this process has used, in seconds.
double processCpuSeconds();
