/*
 * As root, the constructor drops the effective ids and the destructor takes them back. Otherwise
 * the device's mode is saved and cleared to 0, then restored only when that succeeded.
 */
#include "WithoutAccess.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

WithoutAccess::WithoutAccess(const QString &device)
    : m_device(QFile::encodeName(device).toStdString())
{
    if (::geteuid() == 0) {
        m_asRoot = true;
        // The group id goes first, because once the user id is dropped the group can no longer be
        // changed.
        m_ok = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    } else {
        struct stat st {};
        m_ok = ::stat(m_device.c_str(), &st) == 0 && ::chmod(m_device.c_str(), 0) == 0;
        m_mode = st.st_mode & 07777;
    }
}

WithoutAccess::~WithoutAccess()
{
    if (m_asRoot) {
        (void)::seteuid(0);
        (void)::setegid(0);
    } else if (m_ok) {
        ::chmod(m_device.c_str(), m_mode);
    }
}
