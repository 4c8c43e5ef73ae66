/*
 * Runs meter-sim from DMM_BUILD_DIR as a child process and takes the trimmed first line it prints
 * as its device. Each wait is bounded to ten seconds; the destructor calls stop(), which sends
 * SIGTERM.
 */
#include "MeterSimProcess.h"

#include <csignal>

MeterSimProcess::~MeterSimProcess()
{
    stop();
}

QString MeterSimProcess::program()
{
    return qEnvironmentVariable("DMM_BUILD_DIR") + QStringLiteral("/tools/meter-sim/meter-sim");
}

bool MeterSimProcess::start(const QStringList &arguments)
{
    m_device.clear();
    m_process.start(program(), arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    // Waits until a whole line has arrived, so a partial first write is never taken as the device.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(10000))
            return false;
    }
    m_device = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    return !m_device.isEmpty();
}

bool MeterSimProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    return m_process.waitForFinished(10000);
}
