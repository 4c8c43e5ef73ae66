#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// One serial device present on the machine, as the port setup offers it.
struct SerialDevice
{
    // What a port is set to: a /dev/serial/by-id name or the device node.
    QString path;
    // The device node it stands for now (the node a by-id name links to);
    // else path.
    QString node;
    // The adapter as its driver describes it, else its by-id name; may be empty.
    QString description;
    // A by-id name: the same adapter keeps it when plugged in again.
    bool byId = false;
    // This user may open it for reading and writing.
    bool accessible = false;
    // The node's owner and group by name and its permission bits, for the
    // advice when it may not be opened; empty and 0 when unknown.
    QString owner;
    QString group;
    unsigned mode = 0;
    // Whether members of the group may read and write it.
    bool groupMayOpen() const { return (mode & 060) == 060; }
};

// Finds the serial devices present: the names in /dev/serial/by-id first
// (they survive re-plugging), then the nodes ttyUSB*, ttyACM* and ttyS* in
// /dev, each kind in numeric order. A ttyS node whose port the kernel knows
// to have no UART behind it (the type 0 in /sys/class/tty) is left out, as
// are names that lead to no character device. No widgets here.
class SerialDeviceScan
{
public:
    // The folders looked in; tests point them at folders of their own.
    struct Folders
    {
        QString byId = QStringLiteral("/dev/serial/by-id");
        QString dev = QStringLiteral("/dev");
        QString sysClassTty = QStringLiteral("/sys/class/tty");
    };
    // The description of a device node, empty when unknown.
    using Describe = std::function<QString(const QString &node)>;
    // Whether this user may open the path for reading and writing.
    using MayOpen = std::function<bool(const QString &path)>;

    SerialDeviceScan();
    explicit SerialDeviceScan(Folders folders);

    // By default the adapters are described by QSerialPortInfo and the
    // permission is access(2) with R_OK | W_OK.
    void setDescribe(Describe describe) { m_describe = std::move(describe); }
    void setMayOpen(MayOpen mayOpen) { m_mayOpen = std::move(mayOpen); }

    std::vector<SerialDevice> scan() const;
    // A device typed in by hand (a pseudo-terminal, a link to a node): the
    // path as given, if it leads to a character device; otherwise nothing,
    // with the reason in Japanese.
    std::optional<SerialDevice> probe(const QString &path, QString *error) const;

private:
    Folders m_folders;
    Describe m_describe;
    MayOpen m_mayOpen;
};
