// The port menu's "デバイス設定...": the dialog that maps COM1 to COM4 to the
// serial devices present, over folders made like /dev and /dev/serial/by-id
// with pseudo-terminals for adapters, and settings in a folder of the test's
// own. Ends with the window connecting to the device chosen.
#include "protocol/FrameEncoder.h"
#include "dialogs/DeviceSetupDialog.h"
#include "serial/DeviceSetupTexts.h"
#include "app/TFCOMM.h"
#include "app/CommandLine.h"
#include "acquisition/MeterSession.h"
#include "protocol/ProtocolRegistry.h"
#include "panel/LcdPanel.h"
#include "serial/PortChoices.h"
#include "serial/TSerialDriver.h"

#include "PtyPair.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

class DeviceSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid() && m_devices.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        clearPortDevices();
        ASSERT_TRUE(QDir(m_devices.path()).mkpath(QStringLiteral("dev/serial/by-id")));
        folders.byId = devPath("serial/by-id");
        folders.dev = devPath("");
        folders.sysClassTty = m_devices.filePath(QStringLiteral("sys"));
        adapter = addNode("ttyUSB0");
        addNode("ttyACM0");
        ASSERT_TRUE(QFile::link(QStringLiteral("../../ttyUSB0"), devPath(kById)));
    }
    void TearDown() override { clearPortDevices(); }
    QString devPath(const char *relative) const
    {
        return QDir::cleanPath(m_devices.filePath(QStringLiteral("dev/") + QLatin1String(relative)));
    }
    PtyPair *addNode(const char *name)
    {
        m_ptys.push_back(std::make_unique<PtyPair>());
        EXPECT_TRUE(m_ptys.back()->isOpen());
        EXPECT_TRUE(QFile::link(m_ptys.back()->slavePath(), devPath(name)));
        return m_ptys.back().get();
    }
    // The scan over the test's folders; `denied` may not be opened.
    SerialDeviceScan scan(const QString &denied = QString()) const
    {
        SerialDeviceScan s(folders);
        s.setDescribe([](const QString &) { return QString(); });
        s.setMayOpen([denied](const QString &path) { return path != denied; });
        return s;
    }
    static QComboBox *list(const DeviceSetupDialog &d, int port)
    {
        return d.findChild<QComboBox *>(QStringLiteral("DeviceCOM%1").arg(port));
    }
    static QString notes(const DeviceSetupDialog &d)
    {
        const QLabel *label = d.findChild<QLabel *>(QStringLiteral("DeviceNotes"));
        return label && !label->isHidden() ? label->text() : QString();
    }
    static void choose(const DeviceSetupDialog &d, int port, const QString &path)
    {
        QComboBox *l = list(d, port);
        const int at = l->findData(path);
        ASSERT_GE(at, 0) << path.toStdString();
        l->setCurrentIndex(at);
    }

    static constexpr const char *kById = "serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    SerialDeviceScan::Folders folders;
    PtyPair *adapter = nullptr;
    RecordingMessageSink m_sink;

private:
    QTemporaryDir m_config;
    QTemporaryDir m_devices;
    std::vector<std::unique_ptr<PtyPair>> m_ptys;
};

TEST_F(DeviceSetupTest, PortMenuEndsWithTheDeviceSetupAfterItsStoredItems)
{
    LogTableFolder folder;
    ASSERT_TRUE(folder.isValid());
    TFCOMM w;
    const QMenu *menu = w.findChild<QMenu *>(QStringLiteral("ComSetup1"));
    ASSERT_TRUE(menu);
    const QList<QAction *> items = menu->actions();
    ASSERT_EQ(items.size(), 6);
    const char *const stored[4] = {"COM11", "COM21", "COM31", "COM41"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i]->objectName(), QLatin1String(stored[i]));
        EXPECT_EQ(items[i]->text(), QStringLiteral("COM%1").arg(i + 1));
    }
    EXPECT_TRUE(items[4]->isSeparator());
    EXPECT_EQ(items[5]->objectName(), QStringLiteral("DeviceSetup1"));
    EXPECT_EQ(items[5]->text(), QStringLiteral("デバイス設定..."));

    // It opens the dialog, modal over the window.
    QString title;
    QTimer::singleShot(0, [&] {
        if (auto *dialog = qobject_cast<DeviceSetupDialog *>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            dialog->reject();
        }
    });
    items[5]->trigger();
    EXPECT_EQ(title, QStringLiteral("デバイス設定"));
    EXPECT_EQ(w.selectedPort(), 1);
}

TEST_F(DeviceSetupTest, EachPortListsItsStandardDeviceThenThoseFound)
{
    const DeviceSetupDialog dialog(scan(devPath("ttyACM0")));
    const QStringList paths = {devPath(kById), devPath("ttyUSB0"), devPath("ttyACM0")};
    for (int port = 1; port <= 4; ++port) {
        SCOPED_TRACE(port);
        const QComboBox *l = list(dialog, port);
        ASSERT_TRUE(l);
        ASSERT_EQ(l->count(), 1 + paths.size());
        EXPECT_EQ(l->itemData(0).toString(), QString());
        EXPECT_EQ(l->itemText(0), QStringLiteral("標準: /dev/ttyS%1").arg(port - 1));
        for (int i = 0; i < paths.size(); ++i)
            EXPECT_EQ(l->itemData(i + 1).toString(), paths[i]);
        EXPECT_EQ(l->currentIndex(), 0);
    }
    // The by-id name shows the node it leads to; the node, the by-id name
    // as its description; the one the user may not open says so.
    const QComboBox *l = list(dialog, 1);
    EXPECT_EQ(l->itemText(1), devPath(kById) + QStringLiteral(" → ttyUSB0"));
    EXPECT_EQ(l->itemText(2), devPath("ttyUSB0") + QStringLiteral(" (usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0)"));
    EXPECT_EQ(l->itemText(3), devPath("ttyACM0") + QStringLiteral("（権限なし）"));
}

TEST_F(DeviceSetupTest, ADeviceTheUserMayNotOpenNamesTheFix)
{
    // Nothing to say while every device found may be opened.
    DeviceSetupDialog fine(scan());
    EXPECT_EQ(notes(fine), QString());

    // The test's nodes are pseudo-terminals: group tty, which may not read
    // them, so joining it would not help and the note does not say so.
    DeviceSetupDialog dialog(scan(devPath("ttyACM0")));
    const QFileInfo node(devPath("ttyACM0"));
    EXPECT_TRUE(notes(dialog).contains(QStringLiteral("グループ %1").arg(node.group()))) << notes(dialog).toStdString();
    choose(dialog, 2, devPath("ttyACM0"));
    const QString text = notes(dialog);
    EXPECT_TRUE(text.contains(QStringLiteral("COM2: %1 を開く権限がありません。").arg(devPath("ttyACM0"))))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("dialout"))) << text.toStdString();
    choose(dialog, 2, devPath("ttyUSB0"));
    EXPECT_FALSE(notes(dialog).contains(QStringLiteral("COM2")));
}

// The advice follows the device's real owner, group and mode.
TEST(DeviceSetupTexts, ThePermissionFixNamesTheDevicesOwnGroup)
{
    const auto device = [](const char *group, unsigned mode) {
        SerialDevice d;
        d.path = QStringLiteral("/dev/ttyUSB0");
        d.owner = QStringLiteral("root");
        d.group = QString::fromLatin1(group);
        d.mode = mode;
        return d;
    };
    const struct
    {
        SerialDevice device;
        const char *says;
        const char *never;
    } cases[] = {
        {device("dialout", 0660), "sudo adduser $USER dialout", "管理者"},
        {device("uucp", 0660), "sudo adduser $USER uucp", "dialout"},
        {device("root", 0600), "所有者 root、グループ root、権限 0600", "adduser"},
        {device("dialout", 0620), "グループに入っても開けません", "adduser"},
    };
    for (const auto &c : cases) {
        const QString fix = DeviceSetupTexts::permissionFix(c.device);
        EXPECT_TRUE(fix.contains(QString::fromUtf8(c.says))) << fix.toStdString();
        EXPECT_FALSE(fix.contains(QString::fromUtf8(c.never))) << fix.toStdString();
    }
    // Two devices of one group: the fix once.
    SerialDevice second = device("dialout", 0660);
    second.path = QStringLiteral("/dev/ttyUSB1");
    const QStringList lines = DeviceSetupTexts::notes({}, {device("dialout", 0660), second});
    EXPECT_EQ(lines.filter(QStringLiteral("adduser")).size(), 1) << lines.join('\n').toStdString();
}

// Without any device found, the dialog says so and how to go on.
TEST_F(DeviceSetupTest, NoDeviceAtAllIsSaid)
{
    SerialDeviceScan::Folders empty;
    QTemporaryDir none;
    empty.byId = none.filePath(QStringLiteral("by-id"));
    empty.dev = none.path();
    empty.sysClassTty = none.path();
    SerialDeviceScan nothing(empty);
    const DeviceSetupDialog dialog(nothing);
    EXPECT_TRUE(notes(dialog).contains(QStringLiteral("シリアルデバイスが見つかりません"))) << notes(dialog).toStdString();
}

// The port's standard device is its first entry only, not a second time
// among those found.
TEST_F(DeviceSetupTest, TheStandardDeviceIsListedOnce)
{
    // The standard devices are the machine's own: /dev/ttyS0 when it has one.
    QTemporaryDir none;
    SerialDeviceScan machine({none.filePath(QStringLiteral("by-id")), QStringLiteral("/dev"), QStringLiteral("/sys/class/tty")});
    machine.setMayOpen([](const QString &) { return true; });
    const std::vector<SerialDevice> found = machine.scan();
    if (std::none_of(found.begin(), found.end(), [](const SerialDevice &d) { return d.path == QStringLiteral("/dev/ttyS0"); }))
        GTEST_SKIP() << "this machine has no /dev/ttyS0 with a UART";
    const DeviceSetupDialog dialog(machine);
    EXPECT_EQ(list(dialog, 1)->findData(QStringLiteral("/dev/ttyS0")), -1);
    EXPECT_TRUE(list(dialog, 1)->itemText(0).startsWith(QStringLiteral("標準: /dev/ttyS0")));
    // Another port's list offers it as any other device.
    EXPECT_GE(list(dialog, 2)->findData(QStringLiteral("/dev/ttyS0")), 1);
}

// A device the scan does not find is typed in: a path that leads to a
// character device is taken (and remembered), anything else is refused
// with the reason and the dialog stays open to fix it.
TEST_F(DeviceSetupTest, ATypedDeviceIsCheckedWhenAccepted)
{
    PtyPair pty;
    ASSERT_TRUE(pty.isOpen());
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("meter"));
    ASSERT_TRUE(QFile::link(pty.slavePath(), link));
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(writeBytes(file, "not a device\n"));

    const struct
    {
        QString typed;
        const char *reason; // nullptr: accepted
    } cases[] = {
        {dir.filePath(QStringLiteral("gone")), "はありません"},
        {file, "シリアルデバイスではありません"},
        {QStringLiteral("./meter"), "絶対パスではありません"},
        {link, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        m_sink.errors.clear();
        DeviceSetupDialog dialog(scan());
        list(dialog, 2)->setEditText(c.typed);
        dialog.accept();
        if (c.reason) {
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
            ASSERT_EQ(m_sink.errors.size(), 1);
            EXPECT_TRUE(m_sink.errors.first().startsWith(QStringLiteral("COM2: "))) << m_sink.errors.first().toStdString();
            EXPECT_TRUE(m_sink.errors.first().contains(QString::fromUtf8(c.reason))) << m_sink.errors.first().toStdString();
            EXPECT_EQ(PortChoices::device(2), QString());
        } else {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_TRUE(m_sink.errors.isEmpty());
            EXPECT_EQ(PortChoices::device(2), link);
        }
    }
    // A bare name is a device in /dev.
    DeviceSetupDialog dialog(scan());
    list(dialog, 3)->setEditText(QStringLiteral("ttyUSB7"));
    EXPECT_EQ(dialog.choices()[2], QStringLiteral("/dev/ttyUSB7"));
}

TEST_F(DeviceSetupTest, OkRemembersTheChoicesAndCancelDoesNot)
{
    {
        DeviceSetupDialog dialog(scan());
        choose(dialog, 1, devPath(kById));
        choose(dialog, 3, devPath("ttyACM0"));
        dialog.reject();
    }
    EXPECT_EQ(PortChoices::load(), PortChoices::Devices{});
    {
        DeviceSetupDialog dialog(scan());
        choose(dialog, 1, devPath(kById));
        choose(dialog, 3, devPath("ttyACM0"));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(PortChoices::load(), (PortChoices::Devices{devPath(kById), QString(), devPath("ttyACM0"), QString()}));
    EXPECT_EQ(TSerialDriver::portDevice(1), devPath(kById));
    EXPECT_EQ(TSerialDriver::portDevice(2), QStringLiteral("/dev/ttyS1"));

    // Opened again, it shows what was chosen; back to the standard device forgets.
    DeviceSetupDialog again(scan());
    EXPECT_EQ(list(again, 1)->currentData().toString(), devPath(kById));
    EXPECT_EQ(list(again, 3)->currentData().toString(), devPath("ttyACM0"));
    list(again, 3)->setCurrentIndex(0);
    again.accept();
    EXPECT_EQ(PortChoices::device(3), QString());
    EXPECT_TRUE(m_sink.errors.isEmpty());
}

TEST_F(DeviceSetupTest, AnAdapterUnpluggedStaysChosenAndOneAddedIsFoundAgain)
{
    const QString unplugged = devPath("serial/by-id/usb-Prolific_USB-Serial_Controller-if00-port0");
    ASSERT_TRUE(PortChoices::save({QString(), unplugged, QString(), QString()}));
    DeviceSetupDialog dialog(scan());
    EXPECT_EQ(list(dialog, 2)->currentData().toString(), unplugged);
    EXPECT_EQ(list(dialog, 2)->currentText(), unplugged + QStringLiteral("（見つかりません）"));
    EXPECT_TRUE(notes(dialog).contains(QStringLiteral("COM2: %1 が見つかりません").arg(unplugged)));

    // Plugged in while the dialog is open: 再検索 finds it, the choices stay.
    choose(dialog, 1, devPath("ttyACM0"));
    addNode("ttyUSB1");
    ASSERT_TRUE(QFile::link(QStringLiteral("../../ttyUSB1"), unplugged));
    dialog.findChild<QPushButton *>(QStringLiteral("Rescan"))->click();
    EXPECT_GE(list(dialog, 4)->findData(devPath("ttyUSB1")), 0);
    EXPECT_EQ(list(dialog, 1)->currentData().toString(), devPath("ttyACM0"));
    EXPECT_EQ(list(dialog, 2)->currentData().toString(), unplugged);
    EXPECT_EQ(list(dialog, 2)->currentText(), unplugged + QStringLiteral(" → ttyUSB1"));
    EXPECT_FALSE(notes(dialog).contains(QStringLiteral("見つかりません")));
}

TEST_F(DeviceSetupTest, CommandLineAndEnvironmentStillWinForTheirRun)
{
    TSerialDriver::setPortDevice(1, QStringLiteral("/dev/pts/77"));
    qputenv("DMMLINK_COM3", "/dev/ttyUSB5");
    DeviceSetupDialog dialog(scan());
    const QString text = notes(dialog);
    EXPECT_TRUE(text.contains(QStringLiteral("COM1: この実行では --port の /dev/pts/77 を使います。"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("COM3: この実行では DMMLINK_COM3 の /dev/ttyUSB5 を使います。")))
        << text.toStdString();
    choose(dialog, 1, devPath(kById));
    dialog.accept();
    EXPECT_EQ(PortChoices::device(1), devPath(kById));
    EXPECT_EQ(TSerialDriver::portDevice(1), QStringLiteral("/dev/pts/77"));
}

TEST_F(DeviceSetupTest, SettingsThatCannotBeWrittenAreReportedAndTheDialogStays)
{
    QTemporaryDir blocked;
    QFile file(blocked.filePath(QStringLiteral("dmmlink")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocked.path());
    DeviceSetupDialog dialog(scan());
    dialog.show();
    choose(dialog, 1, devPath(kById));
    dialog.accept();
    ASSERT_EQ(m_sink.errors.size(), 1);
    EXPECT_TRUE(m_sink.errors.first().startsWith(QStringLiteral("デバイスの設定を保存できませんでした")));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// The whole way: chosen in the dialog, remembered, and opened by 接続 in a
// window started later, which then shows what the adapter sends.
TEST_F(DeviceSetupTest, TheWindowConnectsToTheChosenDevice)
{
    {
        DeviceSetupDialog dialog(scan());
        choose(dialog, 1, devPath(kById));
        dialog.accept();
    }
    LogTableFolder folder;
    ASSERT_TRUE(folder.isValid());
    TFCOMM w;
    w.show();
    EXPECT_EQ(w.COMM2()->device(), devPath(kById));
    QTest::mouseClick(w.findChild<QWidget *>(QStringLiteral("BTCon")), Qt::LeftButton);
    ASSERT_TRUE(w.COMM2()->Connected());
    FrameEncoder::AldaDisplay d;
    d.digits = "1234";
    d.point = 1;
    d.dc = true;
    d.volt = true;
    const FrameEncoder::Bytes frame = FrameEncoder::encodeAlda(d);
    ASSERT_TRUE(adapter->write(frame.data(), frame.size()));
    EXPECT_TRUE(waitUntil([&] { return w.panel()->caption(LcdElement::LcdDb) == QStringLiteral("2"); }, 5000));
}

// Each port's meter: 自動 first, then every model of the list (the program's
// own among them); OK remembers it with the devices, Cancel does not.
TEST_F(DeviceSetupTest, EachPortHasAMeterChoiceRememberedWithItsDevice)
{
    const auto meter = [](const DeviceSetupDialog &d, int port) {
        return d.findChild<QComboBox *>(QStringLiteral("MeterCOM%1").arg(port));
    };
    {
        DeviceSetupDialog dialog(scan());
        QComboBox *box = meter(dialog, 2);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->count(), int(ProtocolRegistry::instance().models().size()) + 1);
        EXPECT_EQ(box->itemText(0), QStringLiteral("自動"));
        EXPECT_EQ(box->currentIndex(), 0);
        for (const char *id : {"uni-t-ut61e", "metex-m3860m", "bremla", "vintra", "fennox"})
            EXPECT_GE(box->findData(QString::fromLatin1(id)), 0) << id;
        EXPECT_EQ(box->itemText(box->findData(QStringLiteral("uni-t-ut61e"))), QStringLiteral("UNI-T UT61E"));
        box->setCurrentIndex(box->findData(QStringLiteral("uni-t-ut61e")));
        dialog.reject();
    }
    EXPECT_EQ(PortChoices::loadMeters(), PortChoices::Meters{});
    {
        DeviceSetupDialog dialog(scan());
        meter(dialog, 2)->setCurrentIndex(meter(dialog, 2)->findData(QStringLiteral("uni-t-ut61e")));
        meter(dialog, 4)->setCurrentIndex(meter(dialog, 4)->findData(QStringLiteral("bremla")));
        dialog.accept();
    }
    EXPECT_EQ(PortChoices::loadMeters(),
              (PortChoices::Meters{QString(), QStringLiteral("uni-t-ut61e"), QString(), QStringLiteral("bremla")}));
    // Shown again as chosen; an id the list no longer has shows as 自動.
    ASSERT_TRUE(PortChoices::setMeter(3, QStringLiteral("no-such-meter")));
    DeviceSetupDialog again(scan());
    EXPECT_EQ(meter(again, 2)->currentData().toString(), QStringLiteral("uni-t-ut61e"));
    EXPECT_EQ(meter(again, 3)->currentIndex(), 0);
    meter(again, 2)->setCurrentIndex(0);
    again.accept();
    EXPECT_EQ(PortChoices::meter(2), QString());
    EXPECT_EQ(PortChoices::meter(4), QStringLiteral("bremla"));
    EXPECT_TRUE(m_sink.errors.isEmpty());
}

// Connecting reads the port's meter with its protocol and line; 自動 on the
// next connect goes back to the window's own choice.
TEST_F(DeviceSetupTest, TheWindowReadsThePortsChosenMeter)
{
    {
        DeviceSetupDialog dialog(scan());
        choose(dialog, 1, devPath(kById));
        dialog.accept();
    }
    ASSERT_TRUE(PortChoices::setMeter(1, QStringLiteral("uni-t-ut61e")));
    LogTableFolder folder;
    ASSERT_TRUE(folder.isValid());
    TFCOMM w;
    w.show();
    QWidget *connectButton = w.findChild<QWidget *>(QStringLiteral("BTCon"));
    QTest::mouseClick(connectButton, Qt::LeftButton);
    ASSERT_TRUE(w.COMM2()->Connected());
    EXPECT_EQ(w.session()->protocol().id(), "es519xx");
    EXPECT_EQ(w.COMM2()->lineSettings().text(), "19200 7O1");
    EXPECT_EQ(w.windowTitle(), QStringLiteral("UNI-T UT61E"));
    EXPECT_EQ(adapter->lineSpeed(), 19200u);
    // Its frames reach the panel.
    const ProtocolEncoder *encoder = ProtocolRegistry::instance().encoder("es519xx");
    ASSERT_NE(encoder, nullptr);
    std::mt19937 rng(5);
    const ProtocolEncoder::Bytes frame = encoder->randomFrame(rng);
    ASSERT_TRUE(adapter->write(frame.data(), frame.size()));
    EXPECT_TRUE(waitUntil([&] { return w.session()->framesDecoded() >= 1; }, 5000));

    QTest::mouseClick(w.findChild<QWidget *>(QStringLiteral("BtDiscon")), Qt::LeftButton);
    ASSERT_TRUE(PortChoices::setMeter(1, QString()));
    QTest::mouseClick(connectButton, Qt::LeftButton);
    ASSERT_TRUE(w.COMM2()->Connected());
    EXPECT_EQ(w.session()->protocol().id(), "family-a");
    EXPECT_EQ(w.COMM2()->lineSettings().text(), "2400 8N1");
    EXPECT_EQ(adapter->lineSpeed(), 2400u);
}

// --model ID of a meter no box stands for: the window reads it from the start.
TEST_F(DeviceSetupTest, TheWindowTakesAModelIdFromTheCommandLine)
{
    const ParsedCommandLine parsed = parseCommandLine({QStringLiteral("dmmlink"), QStringLiteral("--model"), QStringLiteral("metex-m3860m")});
    ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
    EXPECT_EQ(parsed.options.modelId, QStringLiteral("metex-m3860m"));
    // The old names stay what they were.
    const ParsedCommandLine old = parseCommandLine({QStringLiteral("dmmlink"), QStringLiteral("--model=bremla")});
    ASSERT_TRUE(old.ok());
    EXPECT_TRUE(old.options.modelId.isEmpty());
    EXPECT_FALSE(parseCommandLine({QStringLiteral("dmmlink"), QStringLiteral("--model"), QStringLiteral("no-such")}).ok());

    LogTableFolder folder;
    ASSERT_TRUE(folder.isValid());
    TFCOMM w(parsed.options);
    w.show();
    EXPECT_EQ(w.session()->protocol().id(), "metex14-4packet");
    EXPECT_EQ(w.COMM2()->lineSettings().text(), "9600 7N2");
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Metex M-3860M"));
    // A port's meter does not override the command line's.
    ASSERT_TRUE(PortChoices::setMeter(1, QStringLiteral("uni-t-ut61e")));
    TSerialDriver::setPortDevice(1, devPath("ttyUSB0"));
    QTest::mouseClick(w.findChild<QWidget *>(QStringLiteral("BTCon")), Qt::LeftButton);
    ASSERT_TRUE(w.COMM2()->Connected());
    EXPECT_EQ(w.session()->protocol().id(), "metex14-4packet");
    EXPECT_TRUE(w.session()->asking());
    EXPECT_TRUE(w.session()->requestTimer()->isActive());
}

} // namespace
