/*
 * Builds the Japanese texts of the serial device setup: list entries for found, standard and
 * missing devices, a permission advice per device, and notes per COM port. notes() checks each
 * port's choice against the devices present, lets an override from the command line or environment
 * take priority, and adds each permission fix once.
 */
#include "serial/DeviceSetupTexts.h"

#include "serial/TSerialDriver.h"

#include <QFileInfo>

#include <algorithm>

namespace DeviceSetupTexts {

QString itemText(const SerialDevice &device)
{
    // A by-id path is followed by an arrow and the node name it leads to.
    QString text = device.path;
    const QString nodeName = QFileInfo(device.node).fileName();
    if (device.byId)
        text += QStringLiteral(" → ") + nodeName;
    // A by-id name already says what the description would repeat.
    if (!device.description.isEmpty() && device.description != QFileInfo(device.path).fileName()
        && device.description != QFileInfo(device.node).fileName())
        text += QStringLiteral(" (") + device.description + QLatin1Char(')');
    // A device that cannot be opened is still listed, with its marker.
    if (!device.accessible)
        text += QStringLiteral("（権限なし）");
    return text;
}

QString standardItemText(int port, const SerialDevice *found)
{
    QString text = QStringLiteral("標準: %1").arg(TSerialDriver::defaultPortDevice(port));
    // itemText without its leading path, so the standard label takes the path's place.
    if (found)
        text += itemText(*found).mid(found->path.size());
    return text;
}

QString missingItemText(const QString &path)
{
    return path + QStringLiteral("（見つかりません）");
}

QString permissionFix(const SerialDevice &device)
{
    // Four octal digits, for example 0660.
    const QString mode = QStringLiteral("%1").arg(device.mode, 4, 8, QLatin1Char('0'));
    // Three cases: no group known; a group that cannot open the device even as a member; and
    // joining the group as the fix.
    if (device.group.isEmpty())
        return QStringLiteral("%1 を開く権限がありません。").arg(device.path);
    if (!device.groupMayOpen())
        return QStringLiteral("%1 は所有者 %2、グループ %3、権限 %4 で、グループに入っても開けません。"
                              "udev の規則で権限を変えるか、管理者に相談してください。")
            .arg(device.path, device.owner, device.group, mode);
    return QStringLiteral("%1 を開くには %2 グループに入る必要があります。"
                          "端末で sudo adduser $USER %2 を実行し、ログインし直してください。")
        .arg(device.path, device.group);
}

QString noDeviceText()
{
    return QStringLiteral("シリアルデバイスが見つかりません。USB アダプターを差し込んでから「再検索」を押すか、"
                          "デバイスのパス（擬似端末など）をリストに入力してください。");
}

QStringList notes(const PortChoices::Devices &choices, const std::vector<SerialDevice> &present)
{
    QStringList lines;
    for (int n = 1; n <= PortChoices::kPorts; ++n) {
        const QString port = QStringLiteral("COM%1").arg(n);
        bool fromCommandLine = false;
        const QString named = TSerialDriver::portDeviceOverride(n, &fromCommandLine);
        // An override wins for this run; the saved choice is not checked.
        if (!named.isEmpty()) {
            lines << QStringLiteral("%1: この実行では %2 の %3 を使います。ここでの選択は、それを指定せずに起動したときに使われます。")
                         .arg(port, fromCommandLine ? QStringLiteral("--port") : QStringLiteral("DMMLINK_%1").arg(port),
                              named);
            continue;
        }
        // An empty choice means the standard device, which is reported only when it is found but
        // cannot be opened; a missing standard device gets no line.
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
    if (present.empty())
        lines << noDeviceText();
    // Said once for each group's fix, not once for each device.
    for (const SerialDevice &d : present) {
        if (d.accessible)
            continue;
        const QString fix = permissionFix(d);
        // A group fix after the path reads the same for every device of that group, so only that
        // part is compared. A fix with no group ends like the port line "… を開く権限がありません。", so a
        // device already named in a port line gets no second line.
        const QString sameFix = d.groupMayOpen() ? fix.mid(d.path.size()) : fix;
        if (!std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.endsWith(sameFix); }))
            lines << fix;
    }
    return lines;
}

} // namespace DeviceSetupTexts
