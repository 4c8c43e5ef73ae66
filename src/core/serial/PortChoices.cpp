/*
 * Keeps the device and the meter chosen for each port in the user's native-format settings, under
 * the keys ports/COMn and meters/COMn for n from 1 to kPorts. Every call opens its own QSettings
 * and nothing is cached here, so a read sees whatever the last write synced. Writers store every
 * value first, then sync once and turn a failed status into a readable Japanese reason.
 */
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

QString meterKeyOf(int n)
{
    return QStringLiteral("meters/COM%1").arg(n);
}

// Sync flushes the pending changes so that the status covers them; any failure other than
// AccessError is reported as a format problem.
bool written(QSettings &settings, QString *error)
{
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    if (error)
        *error = settings.status() == QSettings::AccessError
                     ? QStringLiteral("%1 に書き込めません").arg(settings.fileName())
                     : QStringLiteral("%1 の形式が正しくありません").arg(settings.fileName());
    return false;
}

// An empty value removes the key instead of storing a blank, so the file keeps no empty entries
// and a read returns empty either way.
void store(QSettings &settings, const QString &key, const QString &value)
{
    if (value.isEmpty())
        settings.remove(key);
    else
        settings.setValue(key, value);
}

} // namespace

QString PortChoices::device(int n)
{
    if (n < 1 || n > kPorts)
        return {};
    const QString device = userSettings().value(keyOf(n)).toString();
    // A relative entry such as ttyUSB0 without /dev/ reads back as no choice.
    return device.startsWith(QLatin1Char('/')) ? device : QString();
}

PortChoices::Devices PortChoices::load()
{
    Devices devices;
    // Port n goes to element n - 1, so COM1 is element 0.
    for (int n = 1; n <= kPorts; ++n)
        devices[n - 1] = device(n);
    return devices;
}

bool PortChoices::save(const Devices &devices, QString *error)
{
    QSettings settings = userSettings();
    for (int n = 1; n <= kPorts; ++n)
        store(settings, keyOf(n), devices[n - 1]);
    return written(settings, error);
}

QString PortChoices::meter(int n)
{
    if (n < 1 || n > kPorts)
        return {};
    // Only surrounding spaces are dropped; the id is not checked against any list.
    return userSettings().value(meterKeyOf(n)).toString().trimmed();
}

PortChoices::Meters PortChoices::loadMeters()
{
    Meters meters;
    for (int n = 1; n <= kPorts; ++n)
        meters[n - 1] = meter(n);
    return meters;
}

bool PortChoices::saveMeters(const Meters &meters, QString *error)
{
    QSettings settings = userSettings();
    for (int n = 1; n <= kPorts; ++n)
        store(settings, meterKeyOf(n), meters[n - 1]);
    return written(settings, error);
}

bool PortChoices::setMeter(int n, const QString &modelId, QString *error)
{
    // Out of range returns false without touching the settings and without setting error.
    if (n < 1 || n > kPorts)
        return false;
    QSettings settings = userSettings();
    store(settings, meterKeyOf(n), modelId);
    return written(settings, error);
}

QString PortChoices::fileName()
{
    return userSettings().fileName();
}
