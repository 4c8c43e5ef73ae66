// The devices remembered for the ports, in settings of a folder of the test's
// own (never the user's), and where they stand among the other ways of
// naming a device: the command line, the environment, the standard device.
#include "serial/PortChoices.h"
#include "serial/TSerialDriver.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PortChoicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        clearPortDevices();
    }
    void TearDown() override { clearPortDevices(); }

    QTemporaryDir m_config;
};

TEST_F(PortChoicesTest, ChoicesAreKeptInTheUsersSettingsFile)
{
    EXPECT_EQ(PortChoices::load(), PortChoices::Devices{});
    EXPECT_EQ(PortChoices::fileName(), m_config.filePath(QStringLiteral("dmmlink/dmmlink.conf")));
    const QString adapter = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    ASSERT_TRUE(PortChoices::save({adapter, QString(), QStringLiteral("/dev/ttyACM0"), QString()}));
    EXPECT_TRUE(QFile::exists(PortChoices::fileName()));
    EXPECT_EQ(PortChoices::device(1), adapter);
    EXPECT_EQ(PortChoices::device(2), QString());
    EXPECT_EQ(PortChoices::device(3), QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(PortChoices::device(0), QString());
    EXPECT_EQ(PortChoices::device(5), QString());

    // An empty choice forgets its port.
    ASSERT_TRUE(PortChoices::save({QString(), QString(), QStringLiteral("/dev/ttyACM0"), QString()}));
    EXPECT_EQ(PortChoices::load(), (PortChoices::Devices{QString(), QString(), QStringLiteral("/dev/ttyACM0"), QString()}));
}

TEST_F(PortChoicesTest, AnythingButAnAbsolutePathInTheFileIsNoChoice)
{
    ASSERT_TRUE(QDir(m_config.path()).mkpath(QStringLiteral("dmmlink")));
    QFile file(PortChoices::fileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[ports]\nCOM1=ttyUSB0\nCOM2=\nCOM3=/dev/ttyUSB3\nCOM4=../x\n");
    file.close();
    EXPECT_EQ(PortChoices::load(), (PortChoices::Devices{QString(), QString(), QStringLiteral("/dev/ttyUSB3"), QString()}));
    EXPECT_EQ(TSerialDriver::portDevice(1), QStringLiteral("/dev/ttyS0"));
}

TEST_F(PortChoicesTest, SettingsThatCannotBeWrittenGiveAReason)
{
    // A file where the settings folder should be: no one can write there.
    QFile blocker(m_config.filePath(QStringLiteral("dmmlink")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_FALSE(PortChoices::save({QStringLiteral("/dev/ttyUSB0"), {}, {}, {}}, &error));
    EXPECT_TRUE(error.contains(PortChoices::fileName())) << error.toStdString();
}

// Command line, then environment, then the remembered choice, then the
// standard device; the first that names one wins, for that port only.
TEST_F(PortChoicesTest, TheRememberedChoiceComesAfterCommandLineAndEnvironment)
{
    const struct
    {
        const char *commandLine;
        const char *environment;
        const char *remembered;
        const char *expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, "/dev/ttyS1"},
        {nullptr, nullptr, "/dev/ttyUSB0", "/dev/ttyUSB0"},
        {nullptr, "/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyACM0"},
        {"/dev/pts/7", "/dev/ttyACM0", "/dev/ttyUSB0", "/dev/pts/7"},
        {"/dev/pts/7", nullptr, "/dev/ttyUSB0", "/dev/pts/7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        TSerialDriver::setPortDevice(2, QString::fromLatin1(c.commandLine));
        if (c.environment)
            qputenv("DMMLINK_COM2", c.environment);
        else
            qunsetenv("DMMLINK_COM2");
        ASSERT_TRUE(PortChoices::save({QStringLiteral("/dev/ttyUSB9"), QString::fromLatin1(c.remembered), {}, {}}));

        EXPECT_EQ(TSerialDriver::portDevice(2), QString::fromLatin1(c.expected));
        bool fromCommandLine = false;
        const QString named = TSerialDriver::portDeviceOverride(2, &fromCommandLine);
        EXPECT_EQ(named, QString::fromLatin1(c.commandLine ? c.commandLine : c.environment));
        EXPECT_EQ(fromCommandLine, c.commandLine != nullptr);
        // The driver opens what its port resolves to, and the other ports
        // keep their own choice.
        TSerialDriver driver;
        driver.setComPort(TSerialDriver::pnCOM2);
        EXPECT_EQ(driver.device(), QString::fromLatin1(c.expected));
        EXPECT_EQ(TSerialDriver::portDevice(1), QStringLiteral("/dev/ttyUSB9"));
        EXPECT_EQ(TSerialDriver::portDevice(3), QStringLiteral("/dev/ttyS2"));
    }
}

} // namespace
