// The session's link on real pseudo-terminals: reconnecting by itself, the
// diagnosis of each way a link fails, the search for the model that would
// decode what arrives, capture, replay, and auto mode.
#include "acquisition/DemoSequence.h"
#include "protocol/FrameEncoder.h"
#include "protocol/ProtocolRegistry.h"
#include "acquisition/MeterSession.h"
#include "acquisition/ReplaySource.h"
#include "display/FrameLines.h"

#include "MeterSimProcess.h"
#include "PtyPair.h"
#include "SteppedClock.h"
#include "TestSupport.h"
#include "WithoutAccess.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <random>
#include <unistd.h>

using Bytes = FrameEncoder::Bytes;
using Family = FrameAssembler::Family;
using State = LinkHealth::State;
using Diagnosis = LinkHealth::Diagnosis;
using Failure = LinkHealth::Failure;

namespace {

// Every decoded frame as --decode prints it.
struct DecodedLines
{
    explicit DecodedLines(MeterSession &session)
    {
        QObject::connect(&session, &MeterSession::frameDecoded, [this, &session] {
            std::string line;
            FrameLines::appendText(line, session.decoded());
            line.pop_back(); // the newline
            lines.push_back(line);
        });
    }
    std::vector<std::string> lines;
};

Bytes garbage(std::size_t count, std::uint32_t seed)
{
    // Random bytes without a family-A frame end (0xE?) or a carriage return:
    // nothing here can close a frame of either family.
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < count) {
        const auto b = std::uint8_t(rng());
        if ((b >> 4) != 0x0E && b != 0x0D)
            out.push_back(b);
    }
    return out;
}

// The lines a session of the given family decodes from a file, read as
// --decode reads it.
std::vector<std::string> decodeFile(const QString &path, std::optional<Family> family, MeterSession *autoOut = nullptr)
{
    MeterSession own;
    MeterSession &session = autoOut ? *autoOut : own;
    if (family)
        session.setFamily(*family);
    session.setAutoDetect(!family);
    DecodedLines decoded(session);
    QSignalSpy finished(&session, &MeterSession::sourceFinished);
    if (!session.openSource(path))
        return {"cannot open"};
    session.startSource();
    if (!waitUntil([&] { return finished.count() == 1; }))
        return {"never finished"};
    session.closeSource();
    return decoded.lines;
}

} // namespace

TEST(LinkSession, ReconnectsToARestartedMeterWithNothingClicked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("com1"));
    const QStringList args{"--family", "a", "--loop", "--link", link};
    MeterSimProcess first;
    ASSERT_TRUE(first.start(args));

    MeterSession session;
    session.COMM2()->setDevice(link);
    session.connectPort();
    EXPECT_EQ(session.linkHealth().state(), State::Open);
    ASSERT_TRUE(waitUntil([&] { return session.framesDecoded() >= 3; }));

    // The meter goes away: the port is lost and retried on a one-second
    // timer, and the link is gone with it.
    ASSERT_TRUE(first.stop());
    ASSERT_TRUE(waitUntil([&] { return session.linkHealth().state() == State::Retrying; }));
    EXPECT_TRUE(session.linkTimer()->isActive());
    EXPECT_EQ(session.linkTimer()->interval(), 1000);
    ASSERT_TRUE(waitUntil([&] { return session.linkHealth().failure() == Failure::NoDevice; }));
    EXPECT_EQ(session.linkHealth().state(), State::Retrying);
    EXPECT_TRUE(session.linkSnapshot().diagnosisText.contains(QStringLiteral("自動的に")));
    const std::uint64_t framesBefore = session.framesDecoded();
    const std::uint64_t healthFramesBefore = session.linkHealth().frames();

    // A new meter on the same path: readings resume by themselves, into the
    // same run (the figures go on from where they were).
    MeterSimProcess second;
    ASSERT_TRUE(second.start(args));
    ASSERT_TRUE(waitUntil([&] { return session.framesDecoded() >= framesBefore + 3; }, 30000));
    EXPECT_EQ(session.linkHealth().state(), State::Open);
    EXPECT_EQ(session.linkSnapshot().diagnosis, Diagnosis::Receiving);
    EXPECT_GE(session.linkHealth().frames(), healthFramesBefore + 3);
    EXPECT_TRUE(session.COMM2()->Connected());
}

TEST(LinkSession, ARefusedPortOpensWhenItAppearsAndDisconnectStopsTrying)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("ttyUSB0"));
    PtyPair pty;
    ASSERT_TRUE(pty.isOpen());

    MeterSession session;
    session.COMM2()->setDevice(link);
    QSignalSpy changed(&session, &MeterSession::linkChanged);
    session.connectPort();
    EXPECT_EQ(session.linkHealth().state(), State::Refused);
    EXPECT_EQ(session.linkHealth().failure(), Failure::NoDevice);
    EXPECT_TRUE(session.linkTimer()->isActive());
    EXPECT_GE(changed.count(), 1);

    // The adapter is plugged in: the next tick opens it.
    ASSERT_EQ(::symlink(QFile::encodeName(pty.slavePath()).constData(), QFile::encodeName(link).constData()), 0);
    session.linkTick();
    EXPECT_EQ(session.linkHealth().state(), State::Open);
    EXPECT_TRUE(session.COMM2()->Connected());

    // Disconnected while lost: nothing tries the port any more.
    pty.closeMaster();
    ASSERT_TRUE(waitUntil([&] { return session.linkHealth().state() == State::Retrying; }));
    session.disconnectPort();
    EXPECT_FALSE(session.linkTimer()->isActive());
    EXPECT_EQ(session.linkHealth().state(), State::Closed);
    PtyPair again;
    ASSERT_TRUE(::unlink(QFile::encodeName(link).constData()) == 0);
    ASSERT_EQ(::symlink(QFile::encodeName(again.slavePath()).constData(), QFile::encodeName(link).constData()), 0);
    session.linkTick();
    EXPECT_FALSE(session.COMM2()->Connected());
    EXPECT_EQ(session.linkHealth().state(), State::Closed);
}

TEST(LinkSession, EachRefusalIsDiagnosedAndHealsWhenItsCauseGoes)
{
    PtyPair pty;
    ASSERT_TRUE(pty.isOpen());

    // Held by another program: refused, then opened once it lets go.
    {
        MeterSession session;
        session.COMM2()->setDevice(pty.slavePath());
        auto holder = std::make_unique<TSerialDriver>();
        holder->setDevice(pty.slavePath());
        ASSERT_TRUE(holder->Connect());
        session.connectPort();
        EXPECT_EQ(session.linkSnapshot().diagnosis, Diagnosis::Busy);
        EXPECT_TRUE(session.linkSnapshot().diagnosisText.contains(pty.slavePath()));
        holder.reset();
        session.linkTick();
        EXPECT_EQ(session.linkHealth().state(), State::Open);
    }
    // Not ours to open.
    {
        MeterSession session;
        session.COMM2()->setDevice(pty.slavePath());
        {
            WithoutAccess denied(pty.slavePath());
            ASSERT_TRUE(denied.ok());
            session.connectPort();
        }
        EXPECT_EQ(session.linkSnapshot().diagnosis, Diagnosis::PermissionDenied);
        EXPECT_TRUE(session.linkSnapshot().summary.contains(QStringLiteral("dialout")));
        session.linkTick();
        EXPECT_EQ(session.linkHealth().state(), State::Open);
    }
}

TEST(LinkSession, SilenceAndGarbageAreToldApartAndTheOtherSpeedIsTried)
{
    PtyPair pty;
    ASSERT_TRUE(pty.isOpen());
    SteppedClock clock;
    MeterSession session;
    session.setClock(&clock);
    session.COMM2()->setDevice(pty.slavePath());
    session.connectPort();
    // The link timer's ticks are called by hand, on the stepped clock.
    session.linkTimer()->stop();
    ASSERT_TRUE(session.COMM2()->Connected());
    EXPECT_EQ(session.linkSnapshot().diagnosis, Diagnosis::Waiting);
    clock.advance(3000);
    EXPECT_EQ(session.linkSnapshot().diagnosis, Diagnosis::NoBytes);

    // Bytes that frame as neither family.
    auto sendGarbage = [&](std::uint32_t seed) {
        const std::uint64_t before = session.linkHealth().bytes();
        const Bytes g = garbage(60, seed);
        return pty.write(g.data(), g.size()) && waitUntil([&] { return session.linkHealth().bytes() >= before + 60; });
    };
    ASSERT_TRUE(sendGarbage(1));
    EXPECT_EQ(session.linkSnapshot().diagnosis, Diagnosis::NoValidFrames);
    EXPECT_EQ(session.linkSnapshot().bytesReceived, 60u);

    // Three seconds of it: the other speed is tried on the line itself.
    clock.advance(1000);
    ASSERT_TRUE(sendGarbage(2));
    session.linkTick();
    EXPECT_EQ(session.linkSnapshot().diagnosis, Diagnosis::TryingOtherSpeed);
    EXPECT_EQ(pty.lineSpeed(), 19200u);
    ASSERT_TRUE(sendGarbage(3));
    clock.advance(MeterSession::kProbeMs);
    ASSERT_TRUE(sendGarbage(4));
    session.linkTick();
    // Nothing passed there either: back at the model's speed, and the
    // plain diagnosis; the trial is not repeated while nothing changes.
    EXPECT_EQ(pty.lineSpeed(), 2400u);
    EXPECT_EQ(session.linkSnapshot().diagnosis, Diagnosis::NoValidFrames);
    EXPECT_FALSE(session.linkSnapshot().suggestion);
    session.linkTick();
    EXPECT_EQ(session.linkSnapshot().diagnosis, Diagnosis::NoValidFrames);
    // Every byte counted, none decoded.
    EXPECT_EQ(session.linkSnapshot().bytesReceived, 240u);
    EXPECT_EQ(session.framesDecoded(), 0u);

    // Frames at last: received, and the garbage before them was discarded.
    const Bytes frame = FrameEncoder::encodeAlda({.digits = "1234", .point = 1, .dc = true, .volt = true});
    const Bytes end{0xE0};
    ASSERT_TRUE(pty.write(end.data(), end.size()));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(pty.write(frame.data(), frame.size()));
    ASSERT_TRUE(waitUntil([&] { return session.framesDecoded() == 2; }));
    const LinkHealth::Snapshot s = session.linkSnapshot();
    EXPECT_EQ(s.diagnosis, Diagnosis::Receiving);
    EXPECT_EQ(s.framesAccepted, 2u);
    // The bytes read at the trial speed and the garbage before the frame end.
    EXPECT_EQ(s.bytesDiscarded, 241u);
}

TEST(LinkSession, TheOtherFamilysTrafficNamesItsModelAndTheSwitchDecodesIt)
{
    PtyPair pty;
    ASSERT_TRUE(pty.isOpen());
    SteppedClock clock;
    MeterSession session; // family A, as the default model
    session.setClock(&clock);
    session.setModelFlags(true, false);
    session.COMM2()->setDevice(pty.slavePath());
    session.connectPort();
    session.linkTimer()->stop(); // ticked by hand
    QSignalSpy switched(&session, &MeterSession::modelSwitched);

    const std::vector<Bytes> frames = DemoSequence::familyB(3);
    std::size_t next = 0;
    auto sendB = [&](int count) {
        const std::uint64_t before = session.linkHealth().bytes();
        Bytes bytes;
        for (int i = 0; i < count; ++i, ++next)
            bytes.insert(bytes.end(), frames[next].begin(), frames[next].end());
        return pty.write(bytes.data(), bytes.size())
               && waitUntil([&] { return session.linkHealth().bytes() >= before + bytes.size(); });
    };
    ASSERT_TRUE(sendB(3));
    clock.advance(2000);
    session.linkTick();
    // Before three seconds nothing is judged.
    EXPECT_EQ(session.linkSnapshot().diagnosis, Diagnosis::Waiting);
    clock.advance(1000);
    ASSERT_TRUE(sendB(2));
    session.linkTick();
    const LinkHealth::Snapshot s = session.linkSnapshot();
    EXPECT_EQ(s.diagnosis, Diagnosis::OtherModel);
    ASSERT_TRUE(s.suggestion);
    EXPECT_EQ(s.suggestion->model, QStringLiteral("bremla"));
    EXPECT_TRUE(s.diagnosisText.contains(QStringLiteral("--model bremla")));
    EXPECT_EQ(session.framesDecoded(), 0u);

    // The switch, for the rest of the run: family B, and the family-A variant box off.
    ASSERT_TRUE(session.applySuggestion());
    EXPECT_EQ(switched.count(), 1);
    EXPECT_EQ(session.family(), Family::B);
    EXPECT_FALSE(session.state().IFRendo);
    DecodedLines decoded(session);
    ASSERT_TRUE(sendB(4));
    ASSERT_TRUE(waitUntil([&] { return decoded.lines.size() >= 3; }));
    EXPECT_EQ(session.linkSnapshot().diagnosis, Diagnosis::Receiving);
    EXPECT_FALSE(session.applySuggestion());
}

TEST(LinkSession, AMeterAtTheOtherSpeedIsFoundByTryingIt)
{
    // A family-B meter at 19200 bit/s; the session is set for 2400 (bremla).
    // meter-sim garbles what a reader at the wrong speed would receive.
    MeterSimProcess sim;
    ASSERT_TRUE(sim.start({"--family", "b", "--baud", "19200", "--speed-check", "--loop"}));
    SteppedClock clock;
    MeterSession session;
    session.setClock(&clock);
    session.setFamily(Family::B);
    session.COMM2()->setDevice(sim.device());
    session.connectPort();
    session.linkTimer()->stop(); // ticked by hand
    // At the wrong speed a frame arrives as a byte or two of garbage.
    ASSERT_TRUE(waitUntil([&] { return session.linkHealth().bytes() > 10; }, 20000));
    EXPECT_EQ(session.framesDecoded(), 0u);

    clock.advance(LinkHealth::kQuietMs);
    ASSERT_TRUE(waitUntil([&] {
        session.linkTick();
        return session.linkHealth().suggestion().has_value();
    }, 20000));
    const LinkHealth::Snapshot s = session.linkSnapshot();
    EXPECT_EQ(s.suggestion->model, QStringLiteral("fennox"));
    EXPECT_TRUE(s.diagnosisText.contains(QStringLiteral("19200")));
    // The trial is over: the line is back at the chosen speed until the switch.
    EXPECT_EQ(session.COMM2()->ComPortSpeed(), TSerialDriver::br2400);
    ASSERT_TRUE(session.applySuggestion());
    EXPECT_EQ(session.COMM2()->ComPortSpeed(), TSerialDriver::br19200);
    ASSERT_TRUE(waitUntil([&] { return session.framesDecoded() >= 3; }));
}

TEST(LinkSession, CaptureAppendsEveryByteReadFromThePort)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("capture.bin"));
    ASSERT_TRUE(writeBytes(path, "earlier run\n"));
    PtyPair pty;
    ASSERT_TRUE(pty.isOpen());

    MeterSession session;
    QString error;
    ASSERT_TRUE(session.setCaptureFile(path, &error)) << error.toStdString();
    session.COMM2()->setDevice(pty.slavePath());
    session.connectPort();
    Bytes sent = garbage(25, 9);
    sent.push_back(0xE0); // ends the garbage as a (failed) frame
    for (const Bytes &f : DemoSequence::familyA(2))
        sent.insert(sent.end(), f.begin(), f.end());
    ASSERT_TRUE(pty.write(sent.data(), sent.size()));
    ASSERT_TRUE(waitUntil([&] { return session.capture().bytesWritten() == sent.size(); }));
    // Raw, in order, after what the file held; already in the file.
    EXPECT_EQ(readBytes(path), QByteArray("earlier run\n") + bytesOf(sent));
    EXPECT_EQ(session.framesDecoded(), DemoSequence::familyA(2).size());
    EXPECT_TRUE(session.linkSnapshot().capture.contains(path));

    // Not connected: nothing is read, nothing written.
    session.disconnectPort();
    ASSERT_TRUE(pty.write(sent.data(), 10));
    session.connectPort(); // the open purges what waited
    const Bytes more = DemoSequence::familyA(3).front();
    ASSERT_TRUE(pty.write(more.data(), more.size()));
    ASSERT_TRUE(waitUntil([&] { return session.capture().bytesWritten() == sent.size() + more.size(); }));
    EXPECT_EQ(readBytes(path), QByteArray("earlier run\n") + bytesOf(sent) + bytesOf(more));
}

TEST(LinkSession, ACaptureThatCannotBeWrittenIsReportedOnceAndTheLinkGoesOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PtyPair pty;
    ASSERT_TRUE(pty.isOpen());
    const Bytes frame = FrameEncoder::encodeAlda({.digits = "0500", .point = 2, .dc = true, .volt = true});

    // Cannot be opened: said at once, and the port is read all the same.
    {
        MeterSession session;
        QString error;
        EXPECT_FALSE(session.setCaptureFile(dir.filePath(QStringLiteral("missing/dir/capture.bin")), &error));
        EXPECT_TRUE(error.contains(QStringLiteral("missing/dir/capture.bin"))) << error.toStdString();
        session.COMM2()->setDevice(pty.slavePath());
        session.connectPort();
        ASSERT_TRUE(pty.write(frame.data(), frame.size()));
        ASSERT_TRUE(waitUntil([&] { return session.framesDecoded() == 1; }));
        EXPECT_TRUE(session.linkSnapshot().capture.contains(QStringLiteral("キャプチャせずに")));
    }
    // Fails while writing (a full disk): one report, however many deliveries follow.
    MeterSession session;
    ASSERT_TRUE(session.setCaptureFile(QStringLiteral("/dev/full")));
    QSignalSpy failed(&session, &MeterSession::captureFailed);
    session.COMM2()->setDevice(pty.slavePath());
    session.connectPort();
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(pty.write(frame.data(), frame.size()));
        ASSERT_TRUE(waitUntil([&] { return session.framesDecoded() == std::uint64_t(i); }));
    }
    ASSERT_TRUE(waitUntil([&] { return failed.count() >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed.first().first().toString().contains(QStringLiteral("/dev/full")));
    EXPECT_FALSE(session.capture().isOpen());
}

TEST(LinkSession, AReplayPlaysThroughThePortPathAndAgreesWithDecode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two rounds of the demonstration with garbage between them.
    const QByteArray capture =
        bytesOf(DemoSequence::familyA(1)) + bytesOf(garbage(40, 5)) + bytesOf(DemoSequence::familyA(2));
    const QString path = dir.filePath(QStringLiteral("capture.bin"));
    ASSERT_TRUE(writeBytes(path, capture));
    const std::vector<std::string> expected = decodeFile(path, Family::A);
    ASSERT_GT(expected.size(), 100u);

    MeterSession session;
    QString error;
    ASSERT_TRUE(session.setReplay(path, 50.0, &error)) << error.toStdString();
    DecodedLines decoded(session);
    session.connectPort();
    EXPECT_EQ(session.linkHealth().state(), State::Open);
    EXPECT_TRUE(session.linkSnapshot().device.contains(path));
    ASSERT_TRUE(waitUntil([&] { return session.linkHealth().state() == State::Ended; }, 30000));
    EXPECT_EQ(decoded.lines, expected);
    // It ends like a port that hangs up, but nothing reopens a file.
    EXPECT_EQ(session.linkSnapshot().diagnosis, Diagnosis::ReplayEnded);
    EXPECT_EQ(session.linkSnapshot().bytesReceived, std::uint64_t(capture.size()));
    EXPECT_EQ(session.linkSnapshot().framesAccepted, expected.size());
    EXPECT_FALSE(session.COMM2()->Connected());

    // Connect plays it again from the start.
    session.disconnectPort();
    session.connectPort();
    ASSERT_TRUE(waitUntil([&] { return session.linkHealth().state() == State::Ended; }, 30000));
    EXPECT_EQ(decoded.lines.size(), 2 * expected.size());
}

TEST(LinkSession, HexLinesReplayAsTheirBytesAndGarbageLinesAsGarbage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<Bytes> frames = DemoSequence::familyB(4);
    QByteArray text = "# meter-sim frames\n\n";
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i == 10)
            text += "this line is not bytes\n";
        for (std::uint8_t b : frames[i])
            text += QByteArray::number(b, 16).rightJustified(2, '0') + ' ';
        text += '\n';
    }
    const QString path = dir.filePath(QStringLiteral("frames.txt"));
    ASSERT_TRUE(writeBytes(path, text));
    EXPECT_TRUE(ReplaySource::isHexLines(text));
    // A raw family-B capture is printable too, but no hex lines.
    EXPECT_FALSE(ReplaySource::isHexLines(bytesOf(frames)));

    // The garbage line joins the next frame, which is lost; the rest pass.
    Bytes raw;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i == 10) {
            const QByteArray line = "this line is not bytes";
            raw.insert(raw.end(), line.begin(), line.end());
        }
        raw.insert(raw.end(), frames[i].begin(), frames[i].end());
    }
    EXPECT_EQ(ReplaySource::hexLineBytes(text), raw);
    const QString rawPath = dir.filePath(QStringLiteral("frames.bin"));
    ASSERT_TRUE(writeBytes(rawPath, bytesOf(raw)));
    const std::vector<std::string> expected = decodeFile(rawPath, Family::B);
    EXPECT_EQ(expected.size(), frames.size() - 1);

    MeterSession session;
    session.setFamily(Family::B);
    ASSERT_TRUE(session.setReplay(path, 20.0));
    DecodedLines decoded(session);
    session.connectPort();
    ASSERT_TRUE(waitUntil([&] { return session.linkHealth().state() == State::Ended; }, 30000));
    EXPECT_EQ(decoded.lines, expected);
}

// A file that would play nothing is told apart from any that plays a frame.
TEST(LinkSession, AReplayTellsAFileWithoutFramesApart)
{
    const auto asBytes = [](const QByteArray &text) { return Bytes(text.begin(), text.end()); };
    const std::vector<Bytes> framesA = DemoSequence::familyA(1);
    QByteArray hexLines;
    for (int i = 0; i < 2; ++i) {
        for (std::uint8_t b : framesA.at(i))
            hexLines += QByteArray::number(b, 16).rightJustified(2, '0') + ' ';
        hexLines += '\n';
    }
    const QByteArray notes = "Notes of Tuesday\n\nthe meter read 12.5 V at 10:30\n0a 0d 31 32\n";
    const struct
    {
        const char *what;
        Bytes bytes;
        bool holds;
    } cases[] = {
        {"nothing", {}, false},
        {"a page of notes", asBytes(notes.repeated(50)), false},
        {"noise", garbage(30000, 9), false},
        {"family-A frames from hex lines", ReplaySource::hexLineBytes(hexLines), true},
        {"family-B frames after noise", [&] {
             Bytes b = garbage(5000, 3);
             for (const Bytes &f : DemoSequence::familyB(3))
                 b.insert(b.end(), f.begin(), f.end());
             return b;
         }(), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReplaySource::holdsFrames(c.bytes), c.holds) << c.what;
}

TEST(LinkSession, AReplayKeepsTheLinesPaceTimesItsFactor)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("capture.bin"));
    ASSERT_TRUE(writeBytes(path, QByteArray(4000, '\x11')));
    SteppedClock clock;
    MeterSession session;
    session.setClock(&clock);
    ASSERT_TRUE(session.setReplay(path, 2.0));
    session.connectPort();
    ReplaySource *replay = session.replay();
    ASSERT_NE(replay, nullptr);
    replay->tick();
    EXPECT_EQ(replay->position(), 0u);
    // 2400 bit/s is 240 bytes a second; twice that.
    clock.advance(1000);
    replay->tick();
    EXPECT_EQ(replay->position(), 480u);
    // Long behind: one driver buffer a tick, as a port delivers.
    clock.advance(10000);
    replay->tick();
    EXPECT_EQ(replay->position(), 480u + ReplaySource::kMaxChunk);
    replay->tick();
    EXPECT_EQ(replay->position(), 4000u);
    EXPECT_EQ(session.linkHealth().state(), State::Ended);

    MeterSession missing;
    QString error;
    EXPECT_FALSE(missing.setReplay(dir.filePath(QStringLiteral("nothing.bin")), 1.0, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("nothing.bin"))) << error.toStdString();
}

TEST(LinkSession, AutoModeDecodesMeterSimStreamsFromTheFirstFrameAsTheRightFamilyWould)
{
    // Real meter-sim streams, every frame kind of its demonstrations, clean
    // and with its noise, read off the terminal into capture files; auto
    // mode must print exactly what the right family prints.
    struct Case
    {
        const char *family;
        QStringList noise;
    };
    const Case cases[] = {
        {"a", {}},
        {"b", {}},
        {"a", {"--drop", "0.02", "--seed", "3"}},
        {"b", {"--corrupt", "0.02", "--seed", "4"}},
        {"a", {"--burst", "5", "--corrupt", "0.01", "--seed", "5"}},
        {"b", {"--burst", "7", "--drop", "0.01", "--corrupt", "0.01", "--seed", "6"}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::map<std::string, QByteArray> streams;
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.family) + c.noise.join(QLatin1Char('_'));
        SCOPED_TRACE(name.toStdString());
        MeterSimProcess sim;
        ASSERT_TRUE(sim.start(QStringList{"--family", c.family, "--interval", "0", "--baud", "19200", "--wait-reader"}
                              + c.noise));
        TSerialDriver reader;
        reader.setDevice(sim.device());
        reader.setComPortSpeed(TSerialDriver::br19200);
        QByteArray stream;
        reader.setOnReceiveData([&](TSerialDriver *, const std::uint8_t *data, int size) {
            stream.append(reinterpret_cast<const char *>(data), size);
        });
        QSignalSpy lost(&reader, &TSerialDriver::portLost);
        ASSERT_TRUE(reader.Connect());
        ASSERT_TRUE(waitUntil([&] { return lost.count() == 1; }, 30000));
        ASSERT_GT(stream.size(), 500);
        streams[c.family] += stream;

        const Family family = c.family[0] == 'a' ? Family::A : Family::B;
        const QString path = dir.filePath(name + QStringLiteral(".bin"));
        ASSERT_TRUE(writeBytes(path, stream));
        const std::vector<std::string> expected = decodeFile(path, family);
        ASSERT_GT(expected.size(), 20u);
        MeterSession autoSession;
        EXPECT_EQ(decodeFile(path, std::nullopt, &autoSession), expected);
        EXPECT_EQ(autoSession.detectedFamily(), family);
    }

    // The other family's traffic after a stream of one: the first decides,
    // and what follows is decoded as that family would (not at all).
    const QString mixed = dir.filePath(QStringLiteral("mixed.bin"));
    ASSERT_TRUE(writeBytes(mixed, streams["b"] + streams["a"]));
    MeterSession autoSession;
    EXPECT_EQ(decodeFile(mixed, std::nullopt, &autoSession), decodeFile(mixed, Family::B));
    EXPECT_EQ(autoSession.detectedFamily(), Family::B);

    // Noise: no family, nothing printed.
    const QString noise = dir.filePath(QStringLiteral("noise.bin"));
    ASSERT_TRUE(writeBytes(noise, bytesOf(garbage(20000, 8))));
    MeterSession noiseSession;
    EXPECT_TRUE(decodeFile(noise, std::nullopt, &noiseSession).empty());
    EXPECT_FALSE(noiseSession.detectedFamily());
}

TEST(LinkSession, AutoModeOnADeviceTriesTheOtherSpeed)
{
    // Known frames played by a family-B meter at 19200 bit/s; the session
    // starts at 2400 and garbled bytes are all it reads there.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<Bytes> frames;
    for (int i = 0; i < 40; ++i)
        frames.push_back(FrameEncoder::encodeBremla({.digits = std::to_string(1000 + i), .status = i % 2 ? 4 : 0}));
    QByteArray text;
    for (const Bytes &f : frames) {
        for (std::uint8_t b : f)
            text += QByteArray::number(b, 16) + ' ';
        text += '\n';
    }
    const QString replay = dir.filePath(QStringLiteral("frames.txt"));
    ASSERT_TRUE(writeBytes(replay, text));
    const QString rawPath = dir.filePath(QStringLiteral("frames.bin"));
    ASSERT_TRUE(writeBytes(rawPath, bytesOf(frames)));
    const std::vector<std::string> all = decodeFile(rawPath, Family::B);
    ASSERT_EQ(all.size(), frames.size());

    MeterSimProcess sim;
    ASSERT_TRUE(sim.start({"--family", "b", "--baud", "19200", "--speed-check", "--loop", "--replay", replay,
                           "--interval", "100"}));
    MeterSession session;
    session.setAutoDetect(true);
    DecodedLines decoded(session);
    std::vector<std::pair<Family, bool>> detected;
    QObject::connect(&session, &MeterSession::familyDetected,
                     [&](Family family, bool fast) { detected.emplace_back(family, fast); });
    ASSERT_TRUE(session.openSource(sim.device()));
    EXPECT_FALSE(session.lineSpeed19200());
    session.startSource();
    ASSERT_TRUE(waitUntil([&] { return decoded.lines.size() >= 10; }, 30000));
    ASSERT_EQ(detected.size(), 1u);
    EXPECT_EQ(detected.front(), std::make_pair(Family::B, true));
    EXPECT_TRUE(session.lineSpeed19200());
    // A run of the meter's frames in order, nothing garbled among them.
    const auto start = std::find(all.begin(), all.end(), decoded.lines.front());
    ASSERT_NE(start, all.end());
    for (std::size_t i = 0; i < decoded.lines.size(); ++i)
        EXPECT_EQ(decoded.lines[i], all[(std::size_t(start - all.begin()) + i) % all.size()]) << i;
    session.closeSource();
}

TEST(LinkSession, AutoModeOnADeviceCyclesToTheLineOfAnyPassiveProtocol)
{
    // A vc870 meter at 9600 bit/s: the session starts at 2400 8N1 and reads
    // garbled bytes at every setting of the cycle until it reaches 9600.
    MeterSimProcess sim;
    ASSERT_TRUE(sim.start({"--model", "voltcraft-vc870", "--random", "--baud", "9600", "--speed-check", "--interval",
                           "100", "--seed", "5"}));
    MeterSession session;
    session.setAutoDetect(true);
    std::vector<std::pair<std::string, LineSettings>> detected;
    int families = 0;
    QObject::connect(&session, &MeterSession::protocolDetected, [&](const Protocol &p, const LineSettings &line) {
        detected.emplace_back(std::string(p.id()), line);
    });
    QObject::connect(&session, &MeterSession::familyDetected, [&] { ++families; });
    ASSERT_TRUE(session.openSource(sim.device()));
    ASSERT_EQ(session.lineSettings().baud, 2400);
    session.startSource();
    ASSERT_TRUE(waitUntil([&] { return session.framesDecoded() >= 10; }, 60000));
    ASSERT_EQ(detected.size(), 1u);
    EXPECT_EQ(detected.front().first, "vc870");
    EXPECT_TRUE(Detector::sameFraming(detected.front().second, LineSettings{9600, 8, 'N', 1}));
    EXPECT_EQ(session.lineSettings().baud, 9600);
    EXPECT_EQ(families, 0);
    ASSERT_NE(session.detectedProtocol(), nullptr);
    EXPECT_EQ(session.detectedProtocol()->id(), "vc870");
    EXPECT_FALSE(session.detectedFamily());
    session.closeSource();
}

TEST(LinkSession, AnotherProtocolsTrafficNamesAModelOfItAndTheSwitchDecodesIt)
{
    // An fs9922 meter on the line of the default family-A model (2400 8N1):
    // the diagnosis names the protocol and a model that speaks it.
    const Protocol *fs = ProtocolRegistry::instance().protocol("fs9922");
    ASSERT_NE(fs, nullptr);
    PtyPair pty;
    ASSERT_TRUE(pty.isOpen());
    SteppedClock clock;
    MeterSession session;
    session.setClock(&clock);
    session.COMM2()->setDevice(pty.slavePath());
    session.connectPort();
    session.linkTimer()->stop(); // ticked by hand
    QSignalSpy switched(&session, &MeterSession::modelSwitched);
    std::mt19937 rng(11);
    auto send = [&](int count) {
        const std::uint64_t before = session.linkHealth().bytes();
        Bytes bytes;
        for (int i = 0; i < count; ++i) {
            const Bytes f = ProtocolRegistry::instance().encoder("fs9922")->randomFrame(rng);
            bytes.insert(bytes.end(), f.begin(), f.end());
        }
        return pty.write(bytes.data(), bytes.size())
               && waitUntil([&] { return session.linkHealth().bytes() >= before + bytes.size(); });
    };
    ASSERT_TRUE(send(2));
    clock.advance(3000);
    ASSERT_TRUE(send(3));
    session.linkTick();
    const LinkHealth::Snapshot s = session.linkSnapshot();
    EXPECT_EQ(s.diagnosis, Diagnosis::OtherModel);
    ASSERT_TRUE(s.suggestion);
    EXPECT_EQ(s.suggestion->protocol, fs);
    EXPECT_EQ(s.suggestion->model, QStringLiteral("uni-t-ut61b"));
    EXPECT_TRUE(s.diagnosisText.contains(QStringLiteral("fs9922（2400 8N1）"))) << s.diagnosisText.toStdString();
    EXPECT_TRUE(s.diagnosisText.contains(QStringLiteral("--model uni-t-ut61b")));
    EXPECT_EQ(session.framesDecoded(), 0u);

    ASSERT_TRUE(session.applySuggestion());
    EXPECT_EQ(switched.count(), 1);
    EXPECT_EQ(session.protocol().id(), "fs9922");
    const std::uint64_t before = session.framesDecoded();
    ASSERT_TRUE(send(4));
    ASSERT_TRUE(waitUntil([&] { return session.framesDecoded() >= before + 3; }));
    EXPECT_EQ(session.linkSnapshot().diagnosis, Diagnosis::Receiving);
}
