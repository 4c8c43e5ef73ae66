#include "serial/TSerialDriver.h"

#include "PtyPair.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Delivery
{
    TSerialDriver *sender;
    std::string bytes;
};

// A driver on the slave side of a fresh pseudo-terminal, recording deliveries.
class DriverOnPty : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.isOpen());
        driver.setDevice(pty.slavePath());
        driver.setComPortSpeed(TSerialDriver::br2400);
        driver.setOnReceiveData([this](TSerialDriver *sender, const std::uint8_t *data, int size) {
            deliveries.push_back({sender, std::string(reinterpret_cast<const char *>(data), size)});
        });
    }

    std::string received() const
    {
        std::string all;
        for (const Delivery &d : deliveries)
            all += d.bytes;
        return all;
    }

    PtyPair pty;
    TSerialDriver driver;
    std::vector<Delivery> deliveries;
};

std::string pattern(std::size_t size)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
}

} // namespace

TEST(SerialDriver, DefaultsAndClosedPortOperations)
{
    TSerialDriver driver;
    EXPECT_EQ(driver.ComPort(), TSerialDriver::pnCOM2);
    EXPECT_EQ(driver.ComPortSpeed(), TSerialDriver::br9600);
    EXPECT_EQ(driver.ComPortDataBits(), TSerialDriver::db8BITS);
    EXPECT_EQ(driver.ComPortStopBits(), TSerialDriver::sb1BITS);
    EXPECT_EQ(driver.ComPortParity(), TSerialDriver::ptNONE);
    EXPECT_EQ(driver.ComPortHwHandshaking(), TSerialDriver::hhNONE);
    EXPECT_EQ(driver.ComPortSwHandshaking(), TSerialDriver::shNONE);
    EXPECT_EQ(driver.ComPortInBufSize(), 2048);
    EXPECT_EQ(driver.ComPortOutBufSize(), 2048);
    EXPECT_EQ(driver.ComPortPollingDelay(), 50);
    EXPECT_TRUE(driver.EnableDTROnOpen());
    EXPECT_EQ(driver.OutputTimeout(), 4000);
    EXPECT_FALSE(driver.OnReceiveData());
    EXPECT_EQ(driver.PortHandle(), 0);
    EXPECT_FALSE(driver.Connected());

    const std::uint32_t table[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(TSerialDriver::baudRateOf(static_cast<TSerialDriver::TComPortBaudRate>(i)), table[i]);
    EXPECT_EQ(TSerialDriver::baudRateFor(19200), TSerialDriver::br19200);

    driver.setComPort(TSerialDriver::pnCOM4);
    EXPECT_EQ(driver.portName(), "COM4");

    // Nothing happens on a closed port, and nothing is delivered.
    int calls = 0;
    driver.setOnReceiveData([&](TSerialDriver *, const std::uint8_t *, int) { ++calls; });
    driver.ApplySettings();
    driver.FlushBuffers(true, true);
    driver.PollPort();
    driver.Disconnect();
    driver.setComPortSpeed(TSerialDriver::br19200);
    driver.setComPortPollingDelay(20);
    EXPECT_EQ(driver.PortHandle(), 0);
    EXPECT_EQ(driver.pollPeriod(), 0);
    EXPECT_EQ(calls, 0);
}

TEST(SerialDriver, PortNumbersResolveThroughOptionEnvironmentAndDefault)
{
    // No device remembered for any port: settings of a folder of our own.
    QTemporaryDir config;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    qunsetenv("DMMLINK_COM2");
    EXPECT_EQ(TSerialDriver::portDevice(1), "/dev/ttyS0");
    EXPECT_EQ(TSerialDriver::portDevice(4), "/dev/ttyS3");
    qputenv("DMMLINK_COM2", "/dev/ttyUSB0");
    EXPECT_EQ(TSerialDriver::portDevice(2), "/dev/ttyUSB0");
    TSerialDriver::setPortDevice(2, "/dev/pts/9"); // --port wins
    EXPECT_EQ(TSerialDriver::portDevice(2), "/dev/pts/9");
    TSerialDriver driver;
    EXPECT_EQ(driver.device(), "/dev/pts/9");
    TSerialDriver::setPortDevice(2, QString());
    EXPECT_EQ(TSerialDriver::portDevice(2), "/dev/ttyUSB0");
    qunsetenv("DMMLINK_COM2");
}

TEST(SerialDriver, FailedOpenLeavesTheInvalidHandleAndALaterConnectRetries)
{
    TSerialDriver driver;
    driver.setDevice("/nonexistent/ttyS9");
    EXPECT_FALSE(driver.Connect());
    EXPECT_EQ(driver.PortHandle(), -1);
    EXPECT_FALSE(driver.Connected());
    EXPECT_EQ(driver.pollPeriod(), 0);
    driver.Disconnect();
    EXPECT_EQ(driver.PortHandle(), -1);

    PtyPair pty;
    driver.setDevice(pty.slavePath());
    EXPECT_TRUE(driver.Connect());
    EXPECT_GT(driver.PortHandle(), 0);
    EXPECT_EQ(driver.pollPeriod(), 50);
}

TEST_F(DriverOnPty, OpensExclusivelyAndReleasesOnDisconnectAndDestruction)
{
    ASSERT_TRUE(driver.Connect());
    const int handle = driver.PortHandle();
    EXPECT_TRUE(driver.Connect()); // already open: same handle, nothing reopened
    EXPECT_EQ(driver.PortHandle(), handle);

    {
        TSerialDriver second;
        second.setDevice(pty.slavePath());
        EXPECT_FALSE(second.Connect());
        EXPECT_EQ(second.PortHandle(), -1);
    }
    driver.Disconnect();
    EXPECT_EQ(driver.PortHandle(), 0);
    EXPECT_EQ(driver.pollPeriod(), 0);
    {
        TSerialDriver second;
        second.setDevice(pty.slavePath());
        EXPECT_TRUE(second.Connect());
    } // destroyed while open: closes the port
    EXPECT_TRUE(driver.Connect());
}

TEST_F(DriverOnPty, LineSettingsReachTheLineAndConnectDoesNotReapplyThem)
{
    ASSERT_TRUE(driver.Connect());
    EXPECT_EQ(pty.lineSpeed(), 2400u);
    termios t = pty.attributes();
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(t.c_cflag & PARENB);
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF));
    EXPECT_TRUE(driver.dtrRequested());
    EXPECT_FALSE(driver.rtsRequested());

    for (int i = 0; i < 13; ++i) {
        const auto rate = static_cast<TSerialDriver::TComPortBaudRate>(i);
        driver.setComPortSpeed(rate);
        EXPECT_EQ(pty.lineSpeed(), TSerialDriver::baudRateOf(rate)) << "entry " << i;
    }

    // A pseudo-terminal forces 8 data bits and no parity whatever it is
    // told, so only the program's own setting (8, none) shows at the far end.
    driver.setComPortStopBits(TSerialDriver::sb2BITS);
    EXPECT_TRUE(pty.attributes().c_cflag & CSTOPB);
    driver.setComPortSwHandshaking(TSerialDriver::shXONXOFF);
    EXPECT_TRUE(pty.attributes().c_iflag & IXON);
    driver.setComPortHwHandshaking(TSerialDriver::hhRTSCTS);
    EXPECT_TRUE(pty.attributes().c_cflag & CRTSCTS);
    EXPECT_TRUE(driver.rtsRequested());
    driver.setEnableDTROnOpen(false);
    EXPECT_TRUE(driver.dtrRequested()); // takes effect at the next ApplySettings
    driver.ApplySettings();
    EXPECT_FALSE(driver.dtrRequested());

    // Someone else changes the line; a Connect on the open port re-applies nothing.
    driver.setComPortSpeed(TSerialDriver::br19200);
    termios other = pty.attributes();
    cfsetospeed(&other, B9600);
    cfsetispeed(&other, B9600);
    ASSERT_EQ(tcsetattr(pty.master(), TCSANOW, &other), 0);
    EXPECT_TRUE(driver.Connect());
    EXPECT_EQ(pty.lineSpeed(), 9600u);
}

// A protocol's line in one call: set before the open it is applied by the
// open, set while open it reaches the line at once; the modem lines follow it.
TEST_F(DriverOnPty, LineSettingsApplyOnOpenAndWhileOpen)
{
    struct Case
    {
        LineSettings line;
        std::uint32_t speed;
        bool twoStops;
    };
    const Case cases[] = {
        {{2400, 8, 'N', 1, true, false}, 2400, false},
        {{19200, 7, 'O', 1, true, false}, 19200, false},
        {{600, 7, 'N', 2, true, false}, 600, true},
        {{9600, 8, 'N', 1, false, true}, 9600, false},
        {{1200, 7, 'E', 2, true, true}, 1200, true},
    };
    // Before the open: nothing reaches the line until Connect.
    ASSERT_TRUE(driver.setLineSettings(cases[2].line));
    EXPECT_EQ(driver.lineSettings(), cases[2].line);
    ASSERT_TRUE(driver.Connect());
    EXPECT_EQ(pty.lineSpeed(), 600u);
    EXPECT_TRUE(pty.attributes().c_cflag & CSTOPB);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.text());
        EXPECT_TRUE(driver.setLineSettings(c.line));
        EXPECT_EQ(driver.lineSettings(), c.line);
        EXPECT_EQ(pty.lineSpeed(), c.speed);
        EXPECT_EQ(bool(pty.attributes().c_cflag & CSTOPB), c.twoStops);
        EXPECT_EQ(driver.dtrRequested(), c.line.dtr);
        EXPECT_EQ(driver.rtsRequested(), c.line.rts);
    }
    // A speed the table lacks keeps the line as it was, and says so.
    LineSettings odd = cases[0].line;
    odd.baud = 1234;
    EXPECT_FALSE(driver.setLineSettings(odd));
    EXPECT_EQ(pty.lineSpeed(), cases[std::size(cases) - 1].speed);
}

// The only bytes the driver ever writes are the ones it is handed.
TEST_F(DriverOnPty, SendWritesTheBytesOnlyWhileOpen)
{
    const std::uint8_t request[] = {'D'};
    EXPECT_FALSE(driver.Send(request, 1));
    ASSERT_TRUE(driver.Connect());
    EXPECT_EQ(bytesWaiting(pty.master()), 0);
    EXPECT_TRUE(driver.Send(request, 1));
    EXPECT_TRUE(driver.Send(request, 1));
    char got[8] = {};
    ASSERT_TRUE(waitUntil([&] { return bytesWaiting(pty.master()) == 2; }));
    ASSERT_EQ(::read(pty.master(), got, sizeof got), 2);
    EXPECT_EQ(std::string(got, 2), "DD");
    driver.Disconnect();
    EXPECT_FALSE(driver.Send(request, 1));
}

TEST_F(DriverOnPty, ComPortAndInBufSizeCannotChangeWhileOpen)
{
    driver.setComPort(TSerialDriver::pnCOM1);
    ASSERT_TRUE(driver.Connect());
    driver.setComPort(TSerialDriver::pnCOM3);
    driver.setComPortInBufSize(16);
    EXPECT_EQ(driver.ComPort(), TSerialDriver::pnCOM1);
    EXPECT_EQ(driver.ComPortInBufSize(), 2048);
    driver.Disconnect();
    ASSERT_TRUE(driver.Connect());
    EXPECT_EQ(driver.ComPort(), TSerialDriver::pnCOM1);
}

TEST_F(DriverOnPty, DeliversArrivedBytesOnTheTickAndNothingOnAnEmptyTick)
{
    ASSERT_TRUE(driver.Connect());
    ASSERT_TRUE(pty.write("\x0A\x31\x32\x0D"));
    ASSERT_TRUE(waitUntil([&] { return received().size() == 4; }));
    EXPECT_EQ(received(), "\x0A\x31\x32\x0D");
    EXPECT_EQ(deliveries.front().sender, &driver);

    // Several empty ticks of the driver's own timer: no call.
    const std::size_t calls = deliveries.size();
    auto *tick = driver.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(tick, nullptr);
    QSignalSpy ticks(tick, &QTimer::timeout);
    ASSERT_TRUE(waitUntil([&] { return ticks.count() >= 3; }));
    EXPECT_EQ(deliveries.size(), calls);
    for (int i = 0; i < 3; ++i)
        driver.PollPort();
    EXPECT_EQ(deliveries.size(), calls);
}

TEST_F(DriverOnPty, MoreThanOneBufferOfQueuedBytesComesOverSeveralTicks)
{
    driver.setComPortPollingDelay(60000); // ticks by hand only
    ASSERT_TRUE(driver.Connect());
    const std::string data = pattern(3000);
    ASSERT_TRUE(pty.write(data));
    // The terminal passes written bytes on to the reader's side a moment later.
    ASSERT_TRUE(waitUntil([&] { return bytesWaiting(driver.PortHandle()) == 3000; }));

    driver.PollPort();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].bytes.size(), 2048u);
    driver.PollPort();
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[1].bytes.size(), 952u);
    driver.PollPort();
    EXPECT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(received(), data);

    // A smaller buffer (set while closed) bounds every delivery.
    driver.Disconnect();
    driver.setComPortInBufSize(100);
    ASSERT_TRUE(driver.Connect());
    deliveries.clear();
    ASSERT_TRUE(pty.write(data.substr(0, 250)));
    ASSERT_TRUE(waitUntil([&] { return bytesWaiting(driver.PortHandle()) == 250; }));
    for (int i = 0; i < 4; ++i)
        driver.PollPort();
    ASSERT_EQ(deliveries.size(), 3u);
    EXPECT_EQ(deliveries[2].bytes.size(), 50u);
    EXPECT_EQ(received(), data.substr(0, 250));
}

TEST_F(DriverOnPty, ChangingALineSettingOrFlushingLosesQueuedBytes)
{
    driver.setComPortPollingDelay(60000);
    ASSERT_TRUE(driver.Connect());
    ASSERT_TRUE(pty.write("lost bytes"));
    ASSERT_TRUE(waitUntil([&] { return bytesWaiting(driver.PortHandle()) == 10; }));
    driver.setComPortSpeed(TSerialDriver::br19200);
    driver.PollPort();
    EXPECT_TRUE(deliveries.empty());

    ASSERT_TRUE(pty.write("flushed"));
    ASSERT_TRUE(waitUntil([&] { return bytesWaiting(driver.PortHandle()) == 7; }));
    driver.FlushBuffers(false, true); // the transmit side only: input stays
    driver.FlushBuffers(true, false);
    driver.PollPort();
    EXPECT_TRUE(deliveries.empty());

    ASSERT_TRUE(pty.write("kept"));
    ASSERT_TRUE(waitUntil([&] { return bytesWaiting(driver.PortHandle()) == 4; }));
    driver.PollPort();
    EXPECT_EQ(received(), "kept");
}

TEST_F(DriverOnPty, PollingDelayRestartsTheTimerOnlyWhenItChanges)
{
    ASSERT_TRUE(driver.Connect());
    EXPECT_EQ(driver.pollPeriod(), 50);
    driver.setComPortPollingDelay(50);
    EXPECT_EQ(driver.pollPeriod(), 50);
    driver.setComPortPollingDelay(120);
    EXPECT_EQ(driver.pollPeriod(), 120);
    // Zero would spin the event loop; the timer keeps the floor the original's had.
    driver.setComPortPollingDelay(0);
    EXPECT_EQ(driver.ComPortPollingDelay(), 0);
    EXPECT_EQ(driver.pollPeriod(), 10);
}

TEST_F(DriverOnPty, FarEndClosingClosesQuietlyWithoutSpinning)
{
    ASSERT_TRUE(driver.Connect());
    QSignalSpy lost(&driver, &TSerialDriver::portLost);
    ASSERT_TRUE(pty.write("last words"));
    // A hang-up flushes what the line still queues, so the far end lets the
    // reader take it first (meter-sim lingers half a second).
    ASSERT_TRUE(waitUntil([&] { return received() == "last words"; }));

    // From the hang-up until the loss is reported and twenty beats of a
    // 50 ms timer have passed (about a second, more on a busy machine).
    QTimer beat;
    QSignalSpy beats(&beat, &QTimer::timeout);
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = processCpuSeconds();
    beat.start(50);
    pty.closeMaster();
    ASSERT_TRUE(waitUntil([&] { return lost.count() == 1 && beats.count() >= 20; }, 20000));
    const double cpuUsed = processCpuSeconds() - cpuBefore;
    const double wallSeconds = double(wall.elapsed()) / 1000.0;
    // A read error retried as fast as the loop turns would burn most of that
    // time; a quiet loop uses next to none of it, however busy the machine.
    EXPECT_LT(cpuUsed, 0.25 * wallSeconds) << cpuUsed << " s of CPU in " << wallSeconds << " s";
    EXPECT_EQ(lost.count(), 1);
    EXPECT_FALSE(driver.Connected());
    EXPECT_EQ(driver.PortHandle(), 0);
    EXPECT_EQ(driver.pollPeriod(), 0);
    EXPECT_EQ(received(), "last words");
    // (Whether a new Connect then fails depends on whether the system has
    // handed the freed pseudo-terminal number to someone else meanwhile.)
}
