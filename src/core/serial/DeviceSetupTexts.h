#pragma once

#include "serial/PortChoices.h"
#include "serial/SerialDeviceScan.h"

#include <QString>
#include <QStringList>

#include <vector>

// What the port setup dialog ("デバイス設定") says, as plain text built from
// the devices found and the choices made, so the dialog only shows it.
namespace DeviceSetupTexts {

// One device in a port's list: its path, the node a by-id name leads to,
// the adapter's description and a mark when the user may not open it.
QString itemText(const SerialDevice &device);
// The list's first entry: no choice, the port's standard device; when that
// device was found, what its own entry would add (description, no access),
// as the list shows it only here.
QString standardItemText(int port, const SerialDevice *found = nullptr);
// A remembered device that is not present now.
QString missingItemText(const QString &path);

// The notes under the lists for these choices (an empty choice is the
// port's standard device): a port that the command line or the environment
// sets for this run, a chosen device that is missing or that the user may
// not open, and, for each device found that may not be opened, the fix;
// with no device found at all, that.
QStringList notes(const PortChoices::Devices &choices, const std::vector<SerialDevice> &present);

// The fix for a device the user may not open, from its real owner, group
// and mode: join the group where the group may read and write it, else
// what the group cannot fix.
QString permissionFix(const SerialDevice &device);

// The line shown when no serial device was found.
QString noDeviceText();

} // namespace DeviceSetupTexts
