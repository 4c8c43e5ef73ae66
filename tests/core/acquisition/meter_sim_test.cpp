#include "acquisition/DemoSequence.h"
#include "protocol/FrameAssembler.h"
#include "protocol/FrameEncoder.h"
#include "acquisition/MeterSession.h"
#include "protocol/MeterDecoder.h"
#include "protocol/FamilyProtocol.h"
#include "protocol/ProtocolRegistry.h"
#include "serial/TSerialDriver.h"

#include "MeterSimProcess.h"
#include "PtyPair.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using Bytes = FrameEncoder::Bytes;
using Family = FrameAssembler::Family;

namespace {

// Starts meter-sim and returns the device path from its first line.
QString startSim(QProcess &proc, const QStringList &args)
{
    proc.start(MeterSimProcess::program(), args);
    if (!proc.waitForStarted(5000))
        return {};
    while (!proc.canReadLine()) {
        if (!proc.waitForReadyRead(5000))
            return {};
    }
    return QString::fromLocal8Bit(proc.readLine()).trimmed();
}

bool ended(QProcess &proc)
{
    return proc.state() == QProcess::NotRunning || proc.waitForFinished(5000);
}

std::vector<Bytes> someFrames(Family family)
{
    std::vector<Bytes> frames;
    for (int i = 0; i < 12; ++i) {
        if (family == Family::A)
            frames.push_back(FrameEncoder::encodeAlda({.digits = std::to_string(1000 + i * 137).substr(0, 4),
                                                       .minus = i % 3 == 0,
                                                       .point = i % 4,
                                                       .dc = true,
                                                       .volt = true}));
        else
            frames.push_back(FrameEncoder::encodeBremla({.range = i % 6,
                                                         .digits = std::to_string(2000 + i * 131).substr(0, 4),
                                                         .function = "B3264"[i % 5],
                                                         .status = i % 2 ? 4 : 0}));
    }
    return frames;
}

QString writeReplay(const QTemporaryDir &dir, const std::vector<Bytes> &frames)
{
    const QString path = dir.filePath("frames.txt");
    std::ofstream out(path.toStdString());
    out << "# captured frames\n\n";
    for (const Bytes &f : frames) {
        for (std::uint8_t b : f)
            out << std::hex << int(b) << ' ';
        out << "\n";
    }
    return path;
}

struct Reader
{
    TSerialDriver driver;
    FrameAssembler assembler;
    std::vector<std::string> frames;

    Reader(Family family, const QString &device, TSerialDriver::TComPortBaudRate speed)
        : assembler(family)
    {
        driver.setDevice(device);
        driver.setComPortSpeed(speed);
        assembler.setFrameHook([this](const std::string &hex) { frames.push_back(hex); });
        driver.setOnReceiveData([this](TSerialDriver *, const std::uint8_t *data, int size) {
            assembler.feed(data, static_cast<std::size_t>(size));
        });
    }
};

} // namespace

TEST(MeterSim, ReplayReachesTheFrameAssemblyThroughTheDriverUnchanged)
{
    QTemporaryDir dir;
    for (Family family : {Family::A, Family::B}) {
        SCOPED_TRACE(family == Family::A ? "family A" : "family B");
        const auto frames = someFrames(family);
        QProcess sim;
        const QString device = startSim(sim, {"--family", family == Family::A ? "a" : "b", "--baud", "115200",
                                              "--burst", "5", "--wait-reader", "--replay", writeReplay(dir, frames)});
        ASSERT_FALSE(device.isEmpty()) << sim.readAllStandardError().constData();

        Reader reader(family, device, TSerialDriver::br115200);
        QSignalSpy lost(&reader.driver, &TSerialDriver::portLost);
        ASSERT_TRUE(reader.driver.Connect());
        // The simulator exits after its frames; the line hangs up and the driver lets go.
        ASSERT_TRUE(waitUntil([&] { return lost.count() == 1; }, 10000));
        ASSERT_TRUE(ended(sim));
        EXPECT_EQ(sim.exitCode(), 0);

        std::vector<std::string> expected;
        for (const Bytes &f : frames)
            expected.push_back(FrameEncoder::frameHexOf(f));
        EXPECT_EQ(reader.frames, expected);
    }
}

TEST(MeterSim, RepeatsEachFrameOnRequest)
{
    QTemporaryDir dir;
    const auto frames = someFrames(Family::A);
    QProcess sim;
    const QString device = startSim(sim, {"--family", "a", "--baud", "115200", "--repeat", "3", "--wait-reader",
                                          "--replay", writeReplay(dir, frames)});
    ASSERT_FALSE(device.isEmpty()) << sim.readAllStandardError().constData();
    Reader reader(Family::A, device, TSerialDriver::br115200);
    QSignalSpy lost(&reader.driver, &TSerialDriver::portLost);
    ASSERT_TRUE(reader.driver.Connect());
    ASSERT_TRUE(waitUntil([&] { return lost.count() == 1; }, 10000));
    ASSERT_TRUE(ended(sim));

    std::vector<std::string> expected;
    for (const Bytes &f : frames)
        expected.insert(expected.end(), 3, FrameEncoder::frameHexOf(f));
    EXPECT_EQ(reader.frames, expected);
}

TEST(MeterSim, PacesAtTheLineSpeedAndDropsOnRequest)
{
    QTemporaryDir dir;
    const auto frames = someFrames(Family::B); // 12 frames of 11 bytes
    const QString replay = writeReplay(dir, frames);

    // 132 bytes at 2400 bit/s, ten bit times each: 0.55 s of line time,
    // after the half second the simulator holds its first byte once the
    // device is open. The clock starts before the open, so no delay of this
    // test can shorten what it measures: the last frame cannot even begin
    // before half a second and 121 byte times (0.504 s) have passed.
    QProcess sim;
    const QString device = startSim(sim, {"--family", "b", "--wait-reader", "--replay", replay});
    ASSERT_FALSE(device.isEmpty());
    Reader reader(Family::B, device, TSerialDriver::br2400);
    QElapsedTimer sinceOpen;
    sinceOpen.start();
    ASSERT_TRUE(reader.driver.Connect());
    ASSERT_TRUE(waitUntil([&] { return reader.frames.size() == frames.size(); }, 10000));
    EXPECT_GE(sinceOpen.elapsed(), 500 + 11 * 11 * 10 * 1000 / 2400);
    ASSERT_TRUE(ended(sim));

    // Every byte dropped: nothing arrives, and the simulator still ends on its own.
    QProcess dropping;
    const QString device2 = startSim(dropping, {"--family", "b", "--baud", "115200", "--wait-reader", "--drop", "1",
                                                "--replay", replay});
    Reader silent(Family::B, device2, TSerialDriver::br115200);
    QSignalSpy lost(&silent.driver, &TSerialDriver::portLost);
    ASSERT_TRUE(silent.driver.Connect());
    ASSERT_TRUE(waitUntil([&] { return lost.count() == 1; }, 10000));
    EXPECT_TRUE(silent.frames.empty());
    ASSERT_TRUE(ended(dropping));
}

// A fast line is written in batches (one write per wake-up); every frame
// still arrives whole and in order. That no byte leaves before the line
// speed allows is checked on a clock of the test's own (paced_line_test):
// the wall time this process sees says nothing once it has been held up
// while the simulator went on writing.
TEST(MeterSim, FastLineKeepsEveryFrameAndTheLineSpeed)
{
    QTemporaryDir dir;
    const auto frames = someFrames(Family::A); // 12 frames of 14 bytes
    QProcess sim;
    const QString device = startSim(sim, {"--family=a", "--baud=240000", "--interval=0", "--repeat=30", "--wait-reader",
                                          "--replay=" + writeReplay(dir, frames)});
    ASSERT_FALSE(device.isEmpty()) << sim.readAllStandardError().constData();
    Reader reader(Family::A, device, TSerialDriver::br115200);
    QSignalSpy lost(&reader.driver, &TSerialDriver::portLost);
    ASSERT_TRUE(reader.driver.Connect());
    ASSERT_TRUE(waitUntil([&] { return reader.frames.size() >= frames.size() * 30; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return lost.count() == 1; }, 10000));
    ASSERT_TRUE(ended(sim));
    EXPECT_EQ(sim.exitCode(), 0);

    std::vector<std::string> expected;
    for (const Bytes &f : frames)
        expected.insert(expected.end(), 30, FrameEncoder::frameHexOf(f));
    EXPECT_EQ(reader.frames, expected);
}

TEST(MeterSim, LinksTheDeviceAndEndsCleanlyOnSigterm)
{
    QTemporaryDir dir;
    const QString link = dir.filePath("com1");
    QProcess sim;
    const QString device = startSim(sim, {"--family", "a", "--loop", "--link", link});
    ASSERT_FALSE(device.isEmpty());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), device);

    // Without --wait-reader it plays regardless; a reader joining late gets frames.
    Reader reader(Family::A, link, TSerialDriver::br2400);
    ASSERT_TRUE(reader.driver.Connect());
    ASSERT_TRUE(waitUntil([&] { return reader.frames.size() >= 2; }, 5000));

    ::kill(static_cast<pid_t>(sim.processId()), SIGTERM);
    ASSERT_TRUE(sim.waitForFinished(3000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(link) || QFileInfo(link).isSymLink());
}

TEST(MeterSim, RefusesBadOptionsWithOneLine)
{
    const QStringList bad[] = {{}, {"--family", "c"}, {"--family", "a", "--drop", "1.5"}, {"--family", "a", "--baud", "0"},
                               {"--family", "a", "--burst", "x"}, {"--family", "a", "--bogus"},
                               // Each option once: the second value would silently win.
                               {"--family", "a", "--family", "b"}, {"--family=a", "--baud=9600", "--baud", "2400"},
                               {"--family", "a", "--loop", "--loop"}, {"--family", "a", "stray"},
                               {"--family", "a", "--baud="}, {"--family", "a", "--loop=yes"},
                               {"--model", "no-such-meter"}, {"--model", "rendo", "--family", "a"},
                               {"--model", "uni-t-ut61e", "--random", "--replay", "frames.txt"},
                               {"--model", "uni-t-ut61e", "--stdout", "--link", "/tmp/x"},
                               {"--model", "uni-t-ut61e", "--frames", "0"}};
    for (const QStringList &args : bad) {
        QProcess sim;
        sim.start(MeterSimProcess::program(), args);
        ASSERT_TRUE(sim.waitForFinished(5000));
        EXPECT_EQ(sim.exitCode(), 2) << args.join(' ').toStdString();
        EXPECT_EQ(sim.readAllStandardError().count('\n'), 1) << args.join(' ').toStdString();
        EXPECT_TRUE(sim.readAllStandardOutput().isEmpty());
    }
    QTemporaryDir dir;
    const QString replay = dir.filePath("bad.txt");
    std::ofstream(replay.toStdString()) << "0a 31 zz\n";
    QProcess sim;
    sim.start(MeterSimProcess::program(), {"--family", "b", "--replay", replay});
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_NE(sim.exitCode(), 0);
    EXPECT_TRUE(sim.readAllStandardError().contains("bad.txt:1"));
}

// Every model of the list, random and demonstrated, through its protocol's
// own assembly and decoder: exactly the frames asked for, all readable.
TEST(MeterSim, EveryModelPlaysFramesItsProtocolReads)
{
    const ProtocolRegistry &registry = ProtocolRegistry::instance();
    for (const MeterModel &model : registry.models()) {
        const Protocol *protocol = registry.protocol(model.protocol);
        if (!protocol || FamilyProtocol::asFamily(protocol))
            continue; // families A and B: their own tests above
        for (bool random : {true, false}) {
            SCOPED_TRACE(std::string(model.id) + (random ? " random" : " demonstration"));
            QStringList args{"--model", QString::fromUtf8(model.id.data(), int(model.id.size())), "--stdout",
                             "--frames", "60", "--seed", "9"};
            if (random)
                args << "--random";
            QProcess sim;
            sim.start(MeterSimProcess::program(), args);
            ASSERT_TRUE(sim.waitForFinished(20000));
            ASSERT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().constData();
            const QByteArray out = sim.readAllStandardOutput();
            auto sync = protocol->makeFrameSync();
            int frames = 0, readable = 0;
            sync->setFrameHook([&](std::span<const std::uint8_t> f) {
                ++frames;
                MeterReading r;
                readable += protocol->decode(f, r);
            });
            sync->feed(reinterpret_cast<const std::uint8_t *>(out.constData()), std::size_t(out.size()));
            EXPECT_EQ(std::size_t(out.size()), 60 * protocol->frameSize());
            EXPECT_EQ(frames, 60);
            EXPECT_EQ(readable, 60);
            EXPECT_EQ(sync->bytesDiscarded(), 0u);
        }
    }
}

// A meter that answers only when asked sends nothing before the request and
// one frame after each.
TEST(MeterSim, AskedMeterAnswersEachRequestAndNothingElse)
{
    MeterSimProcess sim;
    ASSERT_TRUE(sim.start({"--model", "mastech-mas345", "--frames", "3", "--seed", "4"}));
    const int fd = ::open(sim.device().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    const Protocol &protocol = *ProtocolRegistry::instance().protocol("metex14");

    auto readFor = [fd](int ms, std::size_t want) {
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        while (std::size_t(got.size()) < want && timer.elapsed() < ms) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
                char buffer[64];
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0)
                    got.append(buffer, int(n));
            }
        }
        return got;
    };
    // Unasked, the line stays quiet (a quiet meter cannot be told from a
    // slow one by waiting; a chatty one shows here).
    EXPECT_TRUE(readFor(300, 1).isEmpty());
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(::write(fd, "D", 1), 1);
        const QByteArray answer = readFor(10000, 14);
        ASSERT_EQ(answer.size(), 14);
        const std::span<const std::uint8_t> frame(reinterpret_cast<const std::uint8_t *>(answer.constData()), 14);
        EXPECT_TRUE(protocol.valid(frame)) << answer.constData();
    }
    ::close(fd);
}

// --help and --version answer on standard output and start no meter.
TEST(MeterSim, AnswersHelpAndVersion)
{
    const struct
    {
        const char *option;
        QByteArray expected;
    } cases[] = {{"--help", "Usage: meter-sim"}, {"--version", "meter-sim " DMMLINK_VERSION "\n"}};
    for (const auto &c : cases) {
        QProcess sim;
        sim.start(MeterSimProcess::program(), {c.option});
        ASSERT_TRUE(sim.waitForFinished(5000));
        EXPECT_EQ(sim.exitCode(), 0) << c.option;
        EXPECT_TRUE(sim.readAllStandardOutput().startsWith(c.expected)) << c.option;
        EXPECT_TRUE(sim.readAllStandardError().isEmpty()) << c.option;
    }
}

TEST(DemoSequence, EveryFramePassesAndTheMeterMovesAround)
{
    for (Family family : {Family::A, Family::B}) {
        const auto frames = DemoSequence::of(family, 3);
        Bytes stream;
        for (const Bytes &f : frames)
            stream.insert(stream.end(), f.begin(), f.end());
        FrameAssembler assembler(family);
        std::vector<std::string> seen;
        assembler.setFrameHook([&](const std::string &hex) { seen.push_back(hex); });
        assembler.feed(stream.data(), stream.size());
        ASSERT_EQ(seen.size(), frames.size());
        // Readings change from frame to frame: not one frame repeated.
        std::sort(seen.begin(), seen.end());
        const auto distinct = std::unique(seen.begin(), seen.end()) - seen.begin();
        EXPECT_GT(distinct, static_cast<long>(frames.size() / 3));
    }
    EXPECT_NE(DemoSequence::familyA(1), DemoSequence::familyA(2));
}

// The demonstration is what a newcomer sees first: its readings must stay
// within what a 4000-count meter displays, or min/max, the needle and the
// bar (all in display counts) would sit at their ends. Only family A's
// frequency range reaches 5000 counts, as its frequency scale does.
TEST(DemoSequence, ReadingsStayWithinTheMetersCounts)
{
    for (Family family : {Family::A, Family::B}) {
        MeterSession session;
        session.setFamily(family);
        const MeterDecoder &decoder = session.decoded();
        int readings = 0;
        QObject::connect(&session, &MeterSession::frameDecoded, [&] {
            if (!decoder.lastFrame().hasReadingNumber)
                return;
            ++readings;
            const float limit = decoder.state().FrequencyMode ? 5000.0f : 4001.0f;
            EXPECT_LE(std::abs(decoder.reading().ReadingNumber), limit)
                << decoder.reading().ReadingValueText << " " << decoder.reading().ReadingUnitText;
        });
        for (const Bytes &f : DemoSequence::of(family, 3))
            session.receive(f.data(), f.size());
        EXPECT_GT(readings, 100);
    }
}
