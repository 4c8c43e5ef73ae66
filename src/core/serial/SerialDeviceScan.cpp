/*
 * Finds the serial devices in two passes: links in the by-id folder, then the ttyUSB, ttyACM and
 * ttyS nodes in the dev folder. Each entry gets a description, whether this user may open it, and
 * its owner, group and mode. The Describe and MayOpen hooks fall back to QSerialPortInfo and
 * access(2) when unset. The first pass records which by-id name leads to each node, so the second
 * can use that name as a node's description. probe checks a single typed path and explains
 * refusals in Japanese.
 */
#include "serial/SerialDeviceScan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// stat follows links, so a link to a character device counts; a failed stat gives false.
bool isCharacterDevice(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

// The adapters as Qt Serial Port knows them (udev or sysfs), by device node.
QHash<QString, QString> serialPortDescriptions()
{
    QHash<QString, QString> descriptions;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports) {
        QString text = port.description();
        if (text.isEmpty())
            text = port.manufacturer();
        // An adapter with neither a description nor a manufacturer is left out, so describe
        // returns empty for it.
        if (!text.isEmpty())
            descriptions.insert(port.systemLocation(), text);
    }
    return descriptions;
}

// False only where the kernel says the port has no UART (type 0): the
// standard ports ttyS0..ttyS31 all have nodes, present or not.
bool uartPresent(const QString &sysClassTty, const QString &name)
{
    QFile type(sysClassTty + QLatin1Char('/') + name + QStringLiteral("/type"));
    // No type file, for example in a test folder without one, counts as a present UART.
    if (!type.open(QIODevice::ReadOnly))
        return true;
    return type.readAll().trimmed() != "0";
}

// Who owns the node a path leads to, its group and mode.
void fillOwnership(SerialDevice &device, const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return;
    // The file-type bits are dropped; a node shown as crw-rw---- gives 0660, which groupMayOpen
    // accepts.
    device.mode = st.st_mode & 07777;
    const QFileInfo info(path);
    device.owner = info.owner();
    device.group = info.group();
    // An id with no name on this system falls back to its number.
    if (device.owner.isEmpty())
        device.owner = QString::number(st.st_uid);
    if (device.group.isEmpty())
        device.group = QString::number(st.st_gid);
}

bool defaultMayOpen(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
}

} // namespace

SerialDeviceScan::SerialDeviceScan() : SerialDeviceScan(Folders{}) {}

SerialDeviceScan::SerialDeviceScan(Folders folders) : m_folders(std::move(folders)) {}

std::vector<SerialDevice> SerialDeviceScan::scan() const
{
    QHash<QString, QString> known;
    Describe describe = m_describe;
    if (!describe) {
        known = serialPortDescriptions();
        // The lambda refers to known, which lives until scan returns, as does describe.
        describe = [&known](const QString &node) { return known.value(node); };
    }
    const MayOpen mayOpen = m_mayOpen ? m_mayOpen : MayOpen(defaultMayOpen);

    std::vector<SerialDevice> devices;
    // By-id names: links that udev keeps to the node of each adapter.
    QHash<QString, QString> byIdOfNode;
    const QDir byId(m_folders.byId);
    // Sorted by name; System lets dangling links and device nodes through.
    const QStringList links = byId.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : links) {
        const QString path = byId.filePath(name);
        const QFileInfo link(path);
        // Resolves every link in the chain; empty when the target is missing.
        const QString device = link.canonicalFilePath();
        if (device.isEmpty() || !isCharacterDevice(device))
            continue; // the adapter is gone and the link not yet removed
        SerialDevice d;
        d.path = path;
        // The node the link names (../../ttyUSB0), not what that may lead to.
        d.node = link.isSymLink() ? QDir::cleanPath(link.symLinkTarget()) : device;
        d.description = describe(device);
        if (d.description.isEmpty())
            d.description = name;
        d.byId = true;
        d.accessible = mayOpen(path);
        fillOwnership(d, path);
        // Keyed by the resolved node; two names for one node leave the later one by sort order.
        byIdOfNode.insert(device, name);
        devices.push_back(d);
    }

    // The nodes, by kind and then by number (ttyUSB2 before ttyUSB10).
    static const QRegularExpression pattern(QStringLiteral("^tty(USB|ACM|S)([0-9]+)$"));
    static const QStringList kinds = {QStringLiteral("USB"), QStringLiteral("ACM"), QStringLiteral("S")};
    struct Node
    {
        int kind;
        long long number;
        QString name;
    };
    std::vector<Node> nodes;
    const QDir dev(m_folders.dev);
    const QStringList names = dev.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (!m.hasMatch())
            continue;
        // The pattern admits only these three kinds, so the index is 0, 1 or 2; ttyS is 2.
        const int kind = int(kinds.indexOf(m.captured(1)));
        if (kind == 2 && !uartPresent(m_folders.sysClassTty, name))
            continue;
        // A number too long for long long reads as 0.
        nodes.push_back({kind, m.captured(2).toLongLong(), name});
    }
    // Kind first, then number: ttyUSB2 precedes ttyUSB10, every ttyUSB precedes ttyACM0, and ttyS
    // comes last.
    std::sort(nodes.begin(), nodes.end(), [](const Node &a, const Node &b) {
        return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
    });
    // A node already reached through a by-id link is listed again here under its own path.
    for (const Node &n : nodes) {
        const QString path = dev.filePath(n.name);
        if (!isCharacterDevice(path))
            continue;
        SerialDevice d;
        d.path = path;
        d.node = path;
        // A test's folder holds links to the real nodes: describe those.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        d.description = describe(canonical.isEmpty() ? path : canonical);
        if (d.description.isEmpty())
            d.description = byIdOfNode.value(canonical.isEmpty() ? path : canonical);
        d.accessible = mayOpen(path);
        fillOwnership(d, path);
        devices.push_back(d);
    }
    return devices;
}

std::optional<SerialDevice> SerialDeviceScan::probe(const QString &path, QString *error) const
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!path.startsWith(QLatin1Char('/')))
        return fail(QStringLiteral("%1 は絶対パスではありません（/dev/ttyUSB0 のように / から入力してください）").arg(path));
    const QFileInfo info(path);
    // exists follows links, so a link with no target fails here with its own message.
    if (!info.exists())
        return fail(info.isSymLink() ? QStringLiteral("%1 のリンク先がありません").arg(path)
                                     : QStringLiteral("%1 はありません").arg(path));
    if (!isCharacterDevice(path))
        return fail(QStringLiteral("%1 はシリアルデバイスではありません（キャラクタデバイスではありません）").arg(path));
    SerialDevice d;
    d.path = path;
    // Unlike scan, the fully resolved node; the description stays empty.
    d.node = info.isSymLink() ? info.canonicalFilePath() : path;
    d.accessible = (m_mayOpen ? m_mayOpen : MayOpen(defaultMayOpen))(path);
    fillOwnership(d, path);
    return d;
}
