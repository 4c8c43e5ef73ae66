// The serial devices the port setup offers, found in folders made like /dev
// and /dev/serial/by-id: pseudo-terminals stand in for the adapters, links
// for their nodes and by-id names.
#include "serial/SerialDeviceScan.h"

#include "PtyPair.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

class DeviceScanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("dev/serial/by-id")));
        folders.byId = path("dev/serial/by-id");
        folders.dev = path("dev");
        folders.sysClassTty = path("sys/class/tty");
        // Nodes in the order a person would look for them: not the order of
        // the folder, nor the order of the names as text (ttyUSB10 last).
        for (const char *name : {"ttyS1", "ttyUSB10", "ttyACM0", "ttyUSB0", "ttyS3", "ttyUSB2", "ttyS0"})
            node(name);
        // The kernel's word on the standard ports: ttyS0 has no UART.
        sysType("ttyS0", "0\n");
        sysType("ttyS3", "4\n");
        // udev's names, relative links to the nodes.
        link("../../ttyUSB0", "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        link("../../ttyUSB10", "dev/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0");
        // Not serial devices, or no longer there.
        link("../../ttyUSB9", "dev/serial/by-id/usb-unplugged-if00-port0");
        link(path("dev/nothing"), "dev/ttyUSB7");
        QFile plain(path("dev/ttyUSB5"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        link(m_ptys.front()->slavePath(), "dev/tty0");
        link(m_ptys.front()->slavePath(), "dev/ttyUSBx");
        link(m_ptys.front()->slavePath(), "dev/ttyS");
    }

    QString path(const char *relative) const { return m_dir.filePath(QString::fromLatin1(relative)); }
    // A node of the given name: a link to the slave side of a new pseudo-terminal.
    QString node(const char *name)
    {
        m_ptys.push_back(std::make_unique<PtyPair>());
        EXPECT_TRUE(m_ptys.back()->isOpen());
        m_nodes.push_back({QString::fromLatin1(name), m_ptys.back()->slavePath()});
        link(m_ptys.back()->slavePath(), (std::string("dev/") + name).c_str());
        return m_ptys.back()->slavePath();
    }
    QString slaveOf(const char *name) const
    {
        for (const auto &[n, slave] : m_nodes)
            if (n == QLatin1String(name))
                return slave;
        return {};
    }
    void link(const QString &target, const char *at) { ASSERT_TRUE(QFile::link(target, path(at))) << at; }
    void sysType(const char *name, const char *type)
    {
        const QString dir = path("sys/class/tty/") + QLatin1String(name);
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile file(dir + QStringLiteral("/type"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(type);
    }
    SerialDeviceScan scanner() const
    {
        SerialDeviceScan scan(folders);
        scan.setDescribe([](const QString &) { return QString(); });
        return scan;
    }

    SerialDeviceScan::Folders folders;

private:
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<PtyPair>> m_ptys;
    std::vector<std::pair<QString, QString>> m_nodes;
};

TEST_F(DeviceScanTest, ByIdNamesFirstThenTheNodesByKindAndNumber)
{
    const std::vector<SerialDevice> found = scanner().scan();
    const struct
    {
        const char *path;
        const char *node;
        bool byId;
    } expected[] = {
        {"dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "dev/ttyUSB0", true},
        {"dev/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0", "dev/ttyUSB10", true},
        {"dev/ttyUSB0", "dev/ttyUSB0", false},
        {"dev/ttyUSB2", "dev/ttyUSB2", false},
        {"dev/ttyUSB10", "dev/ttyUSB10", false},
        {"dev/ttyACM0", "dev/ttyACM0", false},
        {"dev/ttyS1", "dev/ttyS1", false}, // nothing known of it: offered
        {"dev/ttyS3", "dev/ttyS3", false}, // a UART of type 4
    };
    ASSERT_EQ(found.size(), std::size(expected));
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(found[i].path, path(expected[i].path));
        EXPECT_EQ(found[i].node, path(expected[i].node));
        EXPECT_EQ(found[i].byId, expected[i].byId);
    }
}

TEST_F(DeviceScanTest, DescribesTheAdapterElseByItsByIdName)
{
    SerialDeviceScan scan = scanner();
    const QString ftdi = slaveOf("ttyUSB0");
    QStringList asked;
    scan.setDescribe([&](const QString &node) {
        asked << node;
        return node == ftdi ? QStringLiteral("FT232R USB UART") : QString();
    });
    const std::vector<SerialDevice> found = scan.scan();
    ASSERT_EQ(found.size(), 8u);
    // Asked about the device nodes themselves, not the links to them.
    EXPECT_TRUE(asked.contains(ftdi));
    EXPECT_EQ(found[0].description, QStringLiteral("FT232R USB UART"));
    EXPECT_EQ(found[1].description, QStringLiteral("usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0"));
    EXPECT_EQ(found[2].description, QStringLiteral("FT232R USB UART"));                 // ttyUSB0
    EXPECT_EQ(found[3].description, QString());                                         // ttyUSB2: nothing known
    EXPECT_EQ(found[4].description, found[1].description);                              // ttyUSB10 by its by-id name

    // Qt's own port list knows nothing of pseudo-terminals: the by-id names.
    SerialDeviceScan plain(folders);
    const std::vector<SerialDevice> real = plain.scan();
    ASSERT_EQ(real.size(), 8u);
    EXPECT_EQ(real[0].description, QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
}

TEST_F(DeviceScanTest, TellsWhichDevicesTheUserMayOpen)
{
    // Asked of the path the port will open, by-id names included.
    SerialDeviceScan scan = scanner();
    const QString denied = path("dev/ttyACM0");
    QStringList asked;
    scan.setMayOpen([&](const QString &p) {
        asked << p;
        return p != denied;
    });
    for (const SerialDevice &d : scan.scan()) {
        EXPECT_TRUE(asked.contains(d.path)) << d.path.toStdString();
        EXPECT_EQ(d.accessible, d.path != denied) << d.path.toStdString();
    }
}

// Without a check of its own the scan asks access(2) for reading and writing.
TEST_F(DeviceScanTest, PermissionIsAccessForReadingAndWriting)
{
    const QString slave = slaveOf("ttyUSB2");
    ASSERT_EQ(::chmod(QFile::encodeName(slave).constData(), S_IRUSR), 0);
    const std::vector<SerialDevice> found = SerialDeviceScan(folders).scan();
    const auto ttyUSB2 = std::find_if(found.begin(), found.end(), [&](const SerialDevice &d) {
        return d.path == path("dev/ttyUSB2");
    });
    ASSERT_NE(ttyUSB2, found.end());
    const auto ttyUSB0 = std::find_if(found.begin(), found.end(), [&](const SerialDevice &d) {
        return d.path == path("dev/ttyUSB0");
    });
    ASSERT_NE(ttyUSB0, found.end());
    EXPECT_TRUE(ttyUSB0->accessible);
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may open any device; a read-only node is denied only to other users";
    EXPECT_FALSE(ttyUSB2->accessible);
}

TEST_F(DeviceScanTest, FoldersThatDoNotExistFindNothing)
{
    SerialDeviceScan::Folders none;
    none.byId = path("no/by-id");
    none.dev = path("no/dev");
    none.sysClassTty = path("no/sys");
    EXPECT_TRUE(SerialDeviceScan(none).scan().empty());
}

} // namespace
