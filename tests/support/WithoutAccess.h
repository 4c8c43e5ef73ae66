#pragma once

#include <QString>

#include <string>
#include <sys/types.h>

// For its lifetime, this process may not open the device: as root, it runs
// with the effective ids of nobody (root would open anything); otherwise
// the device's permissions are taken away. Restored at the end.
class WithoutAccess
{
public:
    explicit WithoutAccess(const QString &device);
    ~WithoutAccess();
    WithoutAccess(const WithoutAccess &) = delete;
    WithoutAccess &operator=(const WithoutAccess &) = delete;

    bool ok() const { return m_ok; }

private:
    std::string m_device;
    bool m_asRoot = false;
    bool m_ok = false;
    mode_t m_mode = 0600;
};
