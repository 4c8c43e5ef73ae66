#include "serial/DeviceSetupTexts.h"

#include "serial/TSerialDriver.h"

#include <QFileInfo>

#include <algorithm>

namespace DeviceSetupTexts {

QString itemText(const SerialDevice &device)
{
    QString text = device.path;
    const QString nodeName = QFileInfo(device.node).fileName();
    if (device.byId)
        text += QStringLiteral(" → ") + nodeName;
    // A by-id name already says what the description would repeat.
    if (!device.description.isEmpty() && device.description != QFileInfo(device.path).fileName()
        && device.description != QFileInfo(device.node).fileName())
        text += QStringLiteral(" (") + device.description + QLatin1Char(')');
    if (!device.accessible)
        text += QStringLiteral("（権限なし）");
    return text;
}

QString standardItemText(int port)
{
    return QStringLiteral("標準: %1").arg(TSerialDriver::defaultPortDevice(port));
}

QString missingItemText(const QString &path)
{
    return path + QStringLiteral("（見つかりません）");
}

QString permissionFix()
{
    return QStringLiteral("シリアルデバイスを開くには dialout グループに入る必要があります。"
                          "端末で sudo adduser $USER dialout を実行し、ログインし直してください。");
}

QStringList notes(const PortChoices::Devices &choices, const std::vector<SerialDevice> &present)
{
    QStringList lines;
    for (int n = 1; n <= PortChoices::kPorts; ++n) {
        const QString port = QStringLiteral("COM%1").arg(n);
        bool fromCommandLine = false;
        const QString named = TSerialDriver::portDeviceOverride(n, &fromCommandLine);
        if (!named.isEmpty()) {
            lines << QStringLiteral("%1: この実行では %2 の %3 を使います。ここでの選択は、それを指定せずに起動したときに使われます。")
                         .arg(port, fromCommandLine ? QStringLiteral("--port") : QStringLiteral("DMMLINK_%1").arg(port),
                              named);
            continue;
        }
        const QString chosen = choices[n - 1].isEmpty() ? TSerialDriver::defaultPortDevice(n) : choices[n - 1];
        const auto found = std::find_if(present.begin(), present.end(),
                                        [&](const SerialDevice &d) { return d.path == chosen; });
        if (found == present.end()) {
            if (!choices[n - 1].isEmpty())
                lines << QStringLiteral("%1: %2 が見つかりません。アダプターを差し込んでから「再検索」を押してください。")
                             .arg(port, chosen);
        } else if (!found->accessible) {
            lines << QStringLiteral("%1: %2 を開く権限がありません。").arg(port, chosen);
        }
    }
    if (std::any_of(present.begin(), present.end(), [](const SerialDevice &d) { return !d.accessible; }))
        lines << permissionFix();
    return lines;
}

} // namespace DeviceSetupTexts
