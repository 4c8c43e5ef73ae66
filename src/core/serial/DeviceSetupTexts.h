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
// The list's first entry: no choice, the port's standard device.
QString standardItemText(int port);
// A remembered device that is not present now.
QString missingItemText(const QString &path);

// The notes under the lists for these choices (an empty choice is the
// port's standard device): a port that the command line or the environment
// sets for this run, a chosen device that is missing or that the user may
// not open, and, when any device found may not be opened, the fix.
QStringList notes(const PortChoices::Devices &choices, const std::vector<SerialDevice> &present);

// The fix for a device the user may not open.
QString permissionFix();

} // namespace DeviceSetupTexts
