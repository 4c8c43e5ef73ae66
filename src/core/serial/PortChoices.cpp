#include "serial/PortChoices.h"

#include <QSettings>

namespace {

QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("dmmlink"),
                     QStringLiteral("dmmlink"));
}

QString keyOf(int n)
{
    return QStringLiteral("ports/COM%1").arg(n);
}

} // namespace

QString PortChoices::device(int n)
{
    if (n < 1 || n > kPorts)
        return {};
    const QString device = userSettings().value(keyOf(n)).toString();
    return device.startsWith(QLatin1Char('/')) ? device : QString();
}

PortChoices::Devices PortChoices::load()
{
    Devices devices;
    for (int n = 1; n <= kPorts; ++n)
        devices[n - 1] = device(n);
    return devices;
}

bool PortChoices::save(const Devices &devices, QString *error)
{
    QSettings settings = userSettings();
    for (int n = 1; n <= kPorts; ++n) {
        if (devices[n - 1].isEmpty())
            settings.remove(keyOf(n));
        else
            settings.setValue(keyOf(n), devices[n - 1]);
    }
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    if (error)
        *error = settings.status() == QSettings::AccessError
                     ? QStringLiteral("%1 に書き込めません").arg(settings.fileName())
                     : QStringLiteral("%1 の形式が正しくありません").arg(settings.fileName());
    return false;
}

QString PortChoices::fileName()
{
    return userSettings().fileName();
}
