/*
 * Sets QT_XCB_NO_MITSHM for the display connection, unless it is already set or DMMLINK_X_SHM is
 * 1.
 */
#include "app/XcbImages.h"

#include <QByteArray>
#include <QtGlobal>

namespace {
constexpr char kQtVariable[] = "QT_XCB_NO_MITSHM";
constexpr char kKeepShm[] = "DMMLINK_X_SHM";
}

XcbImagesOnSocket::XcbImagesOnSocket()
{
    if (qEnvironmentVariableIsSet(kQtVariable) || qEnvironmentVariableIntValue(kKeepShm) == 1)
        return;
    m_set = qputenv(kQtVariable, QByteArrayLiteral("1"));
}

void XcbImagesOnSocket::restore()
{
    // Only a value this object set is removed, so a user's own setting survives.
    if (m_set)
        qunsetenv(kQtVariable);
    m_set = false;
}
