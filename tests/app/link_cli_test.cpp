// The link's options on the command line, and dmmlink --decode auto run as
// a process: the lines of the right family, from the first frame on.
#include "acquisition/DemoSequence.h"
#include "acquisition/ReplaySource.h"
#include "app/CommandLine.h"

#include "protocol/ProtocolRegistry.h"

#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

namespace {

ParsedCommandLine parse(const QStringList &args)
{
    return parseCommandLine(QStringList{QStringLiteral("dmmlink")} + args);
}

QByteArray demoCapture(bool familyA, std::uint32_t round)
{
    return bytesOf(familyA ? DemoSequence::familyA(round) : DemoSequence::familyB(round));
}

} // namespace

TEST(LinkCommandLine, ReadsTheLinkOptions)
{
    const auto autoDecode = parse({"--decode", "AUTO", "cap.bin"});
    ASSERT_TRUE(autoDecode.ok()) << autoDecode.error.toStdString();
    EXPECT_EQ(autoDecode.options.mode, Options::Decode);
    EXPECT_TRUE(autoDecode.options.decodeAuto);
    EXPECT_EQ(autoDecode.options.decodeSource, "cap.bin");
    EXPECT_FALSE(parse({"--decode", "b"}).options.decodeAuto);

    const auto capture = parse({"--capture", "meter.bin", "--port", "1=/dev/ttyUSB0"});
    ASSERT_TRUE(capture.ok()) << capture.error.toStdString();
    EXPECT_EQ(capture.options.mode, Options::Window);
    EXPECT_EQ(capture.options.captureFile, "meter.bin");

    const auto replay = parse({"--replay=meter.bin", "--speed", "2.5"});
    ASSERT_TRUE(replay.ok()) << replay.error.toStdString();
    EXPECT_EQ(replay.options.replayFile, "meter.bin");
    EXPECT_DOUBLE_EQ(replay.options.replaySpeed, 2.5);
    EXPECT_DOUBLE_EQ(parse({"--replay", "x"}).options.replaySpeed, 1.0);
}

TEST(LinkCommandLine, RefusesWhatCannotWorkWithOneLine)
{
    const QStringList bad[] = {
        {"--decode", "ab"}, {"--capture"}, {"--capture", ""}, {"--replay"}, {"--replay="},
        {"--speed", "2"}, {"--replay", "x", "--speed", "0"}, {"--replay", "x", "--speed", "-1"},
        {"--replay", "x", "--speed", "fast"}, {"--replay", "x", "--speed", "1e6"}, {"--replay", "x", "--speed", "nan"},
        {"--capture", "a", "--replay", "b"}, {"--decode", "a", "--capture", "x"}, {"--decode", "auto", "--replay", "x"},
        {"--create-log-table", "t.db", "--capture", "x"}, {"--capture", "a", "--capture", "b"},
        {"--replay", "a", "--speed", "2", "--speed", "3"},
    };
    for (const QStringList &args : bad) {
        const auto p = parse(args);
        EXPECT_FALSE(p.ok()) << args.join(' ').toStdString();
        EXPECT_FALSE(p.error.contains('\n')) << p.error.toStdString();
    }
}

TEST(LinkCommandLine, AMissingOrUnreadableReplayIsOneLineAndStatusOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString &file : {dir.filePath(QStringLiteral("missing.bin")), dir.path()}) {
        const DmmlinkRun r = runDmmlink({QStringLiteral("--replay"), file});
        EXPECT_EQ(r.exitCode, 1) << file.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("dmmlink: ") && r.err.contains(QFile::encodeName(file))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// A replay is read whole before the window: what is no ordinary file (a
// device that never ends, a FIFO without a writer) or is larger than a
// capture can sensibly be is refused with one line, never waited on or
// read into memory.
TEST(LinkCommandLine, AReplayThatIsNoOrdinaryFileOrTooLargeIsOneLineAndStatusOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.filePath(QStringLiteral("huge.bin"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(ReplaySource::kMaxFileBytes + 1)); // sparse: no disk goes into it
    }
    for (const QString &file : {QStringLiteral("/dev/zero"), fifo, huge}) {
        SCOPED_TRACE(file.toStdString());
        const DmmlinkRun r = runDmmlink({QStringLiteral("--replay"), file});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("dmmlink: ") && r.err.contains(QFile::encodeName(file))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// A text file of neither hex lines nor frames would play nothing: said once
// at the start, and the window still opens.
TEST(LinkCommandLine, AReplayWithoutFramesIsSaidAtTheStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(writeBytes(notes, QByteArray("Tuesday: the meter read 12.5 V at 10:30\n").repeated(20)));
    const QString frames = dir.filePath(QStringLiteral("frames.bin"));
    ASSERT_TRUE(writeBytes(frames, bytesOf(DemoSequence::familyA(1))));
    ASSERT_EQ(runDmmlink({QStringLiteral("--create-log-table"), dir.filePath(QStringLiteral("Bremladb.db"))}).exitCode, 0);

    for (const QString &file : {notes, frames}) {
        QProcess window;
        window.setWorkingDirectory(dir.path());
        window.start(dmmlinkProgram(), {QStringLiteral("--replay"), file, QStringLiteral("--quit-after-first-paint")});
        ASSERT_TRUE(window.waitForFinished(60000));
        EXPECT_EQ(window.exitCode(), 0);
        const QByteArray err = window.readAllStandardError();
        EXPECT_EQ(err.contains("replay will show nothing"), file == notes) << err.constData();
    }
}

TEST(LinkCommandLine, DecodeAutoPrintsExactlyWhatTheRightFamilyPrints)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each family's demonstration, starting in mid-frame as a capture may.
    for (const bool familyA : {true, false}) {
        const QByteArray capture = demoCapture(familyA, 2).mid(5) + demoCapture(familyA, 3);
        const QString path = dir.filePath(familyA ? QStringLiteral("a.bin") : QStringLiteral("b.bin"));
        ASSERT_TRUE(writeBytes(path, capture));
        const DmmlinkRun expected = runDmmlink({"--decode", familyA ? "a" : "b", path});
        ASSERT_EQ(expected.exitCode, 0);
        ASSERT_GT(expected.out.count('\n'), 100);

        const DmmlinkRun fromFile = runDmmlink({"--decode", "auto", path});
        EXPECT_EQ(fromFile.exitCode, 0);
        EXPECT_EQ(fromFile.out, expected.out);
        EXPECT_EQ(fromFile.err, familyA ? QByteArray("dmmlink: family a at 2400 bit/s (--model rendo)\n")
                                        : QByteArray("dmmlink: family b at 2400 bit/s (--model bremla)\n"));
        // Standard input, with the model's own variant boxes.
        const DmmlinkRun fromStdin = runDmmlink({"--decode", "auto", "--model", "bremla,pardo"}, capture);
        EXPECT_EQ(fromStdin.out, runDmmlink({"--decode", familyA ? "a" : "b", "--model", "bremla,pardo", path}).out);
    }

    // Noise: nothing printed, said why, and a failure for a script.
    std::mt19937 rng(5);
    QByteArray noise(30000, '\0');
    for (char &c : noise)
        c = char(rng());
    const QString path = dir.filePath(QStringLiteral("noise.bin"));
    ASSERT_TRUE(writeBytes(path, noise));
    const DmmlinkRun r = runDmmlink({"--decode", "auto", path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err, "dmmlink: no frames of any meter protocol found\n");
}

// A meter of neither family is found by auto as well, and decoded from the
// first byte as its own id would decode it.
TEST(LinkCommandLine, DecodeAutoFindsAMeterOfAnotherProtocol)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ProtocolEncoder *encoder = ProtocolRegistry::instance().encoder("es519xx");
    ASSERT_NE(encoder, nullptr);
    std::mt19937 rng(11);
    QByteArray capture;
    for (int i = 0; i < 40; ++i) {
        const ProtocolEncoder::Bytes frame = encoder->randomFrame(rng);
        capture.append(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
    }
    const QString path = dir.filePath(QStringLiteral("ut61e.bin"));
    ASSERT_TRUE(writeBytes(path, capture.mid(5)));
    const DmmlinkRun found = runDmmlink({"--decode", "auto", path});
    const DmmlinkRun chosen = runDmmlink({"--decode", "uni-t-ut61e", path});
    EXPECT_EQ(found.exitCode, 0) << found.err.toStdString();
    EXPECT_FALSE(chosen.out.isEmpty());
    EXPECT_EQ(found.out, chosen.out);
    EXPECT_TRUE(found.err.startsWith("dmmlink: protocol es519xx at 19200 7O1 (--model uni-t-ut61e)")) << found.err.toStdString();
}
