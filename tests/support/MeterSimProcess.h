#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// meter-sim as a child process: started with the given options, its device
// read from its first line; ended with SIGTERM (as a user would) when the
// object goes, or by stop().
class MeterSimProcess
{
public:
    MeterSimProcess() = default;
    ~MeterSimProcess();
    MeterSimProcess(const MeterSimProcess &) = delete;
    MeterSimProcess &operator=(const MeterSimProcess &) = delete;

    static QString program();

    // False when it did not start or print its device.
    bool start(const QStringList &arguments);
    const QString &device() const { return m_device; }
    // SIGTERM and wait for the end; true when it ended.
    bool stop();

private:
    QProcess m_process;
    QString m_device;
};
