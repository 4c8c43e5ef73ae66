// dmmlink --decode run as a process on capture files of both families.

#include "MeterSimProcess.h"
#include "PtyPair.h"
#include "acquisition/ReplaySource.h"

#include "TestSupport.h"

#include "protocol/FrameEncoder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// The program started by the shell with `redirections` after its arguments,
// so a test can close or redirect its standard descriptors.
DmmlinkRun runInShell(const QStringList &arguments, const QString &redirections)
{
    QProcess process;
    process.start(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" ") + redirections, dmmlinkProgram()} + arguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    // A generous end: only a program that hangs ever reaches it.
    EXPECT_TRUE(process.waitForFinished(60000)) << redirections.toStdString() << ": still running";
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(10000);
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// What meter-sim puts on its line, read raw from the terminal until `size`
// bytes have come; whatever the line lost on the way is part of the stream.
QByteArray captureMeterSim(const QStringList &arguments, qsizetype size)
{
    MeterSimProcess sim;
    EXPECT_TRUE(sim.start(arguments));
    const QByteArray device = QFile::encodeName(sim.device());
    QByteArray stream;
    const int fd = ::open(device.constData(), O_RDONLY | O_NOCTTY);
    EXPECT_GE(fd, 0) << device.constData();
    if (fd >= 0) {
        termios raw{};
        ::tcgetattr(fd, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(fd, TCSANOW, &raw);
        char buffer[4096];
        while (stream.size() < size) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            stream.append(buffer, n);
        }
        ::close(fd);
    }
    return stream;
}

QByteArray hexBytes(const char *text)
{
    FrameEncoder::Bytes b;
    EXPECT_TRUE(FrameEncoder::parseHexBytes(text, b)) << text;
    return bytesOf(b);
}

} // namespace

TEST(HeadlessDecode, FamilyACaptureGivesOneLinePerDecodedFrame)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray capture;
    // Starts in mid-frame: dropped, as the window would drop it.
    capture += hexBytes("68 7B 8D 90 A0 B0 C0 D4 E0");
    capture += hexBytes("17 28 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0");
    capture += hexBytes("12 20 30 47 5D 6E 78 80 90 A0 B2 C4 D0 E0");
    capture += hexBytes("12 28 30 47 5D 6E 78 80 90 A0 B2 C4 D0 E0");
    // A frame with a lost byte: dropped.
    capture += hexBytes("17 28 35 4D 5B 61 7F 82 A0 B0 C0 D4 E0");
    // All positions blank: printed without a number.
    capture += hexBytes("12 20 30 40 50 60 70 80 90 A0 B0 C0 D0 E0");
    capture += bytesOf(FrameEncoder::encodeAlda({.digits = "0012", .point = 2, .ac = true, .milli = true, .volt = true}));
    capture += bytesOf(FrameEncoder::encodeAlda({.digits = "1000", .kilo = true, .hertz = true}));
    const QString path = dir.filePath(QStringLiteral("alda.bin"));
    ASSERT_TRUE(writeBytes(path, capture));

    const DmmlinkRun run = runDmmlink({QStringLiteral("--decode"), QStringLiteral("a"), path});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(),
              "-1.234\tDC\tV\tAUTO\t-1234\n"
              "0.L\t\tM*\tAUTO\t4001\n"
              "-0.L\t\tM*\tAUTO\t-4001\n"
              "\t\t\tAUTO\t\n"
              "00.12\tAC\tmV\tMANU\t12\n"
              "1000\t\tkHz\tAUTO\t1000\n");
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

// meter-sim's hex lines decode as the bytes they stand for, exactly as
// --replay plays them: comments and blank lines skipped, a line that is no
// bytes taken as it stands, the last line read without its line feed.
TEST(HeadlessDecode, HexLinesDecodeAsTheBytesTheReplayPlays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray lines = "# frames of a family-A meter\n"
                             "68 7B 8D 90 A0 B0 C0 D4 E0\n"
                             "\n"
                             "17 28 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0\r\n"
                             "not a frame\n"
                             "12 20 30 47 5D 6E 78 80 90 A0 B2 C4 D0 E0\n"
                             "12 28 30 47 5D 6E 78 80 90 A0 B2 C4 D0 E0";
    const QString hexPath = dir.filePath(QStringLiteral("frames.hex"));
    ASSERT_TRUE(writeBytes(hexPath, lines));
    std::vector<std::uint8_t> played;
    QString error;
    ASSERT_TRUE(ReplaySource::load(hexPath, played, &error)) << error.toStdString();
    const QString rawPath = dir.filePath(QStringLiteral("frames.bin"));
    ASSERT_TRUE(writeBytes(rawPath, QByteArray(reinterpret_cast<const char *>(played.data()), qsizetype(played.size()))));

    const DmmlinkRun fromLines = runDmmlink({QStringLiteral("--decode"), QStringLiteral("a"), hexPath});
    const DmmlinkRun fromBytes = runDmmlink({QStringLiteral("--decode"), QStringLiteral("a"), rawPath});
    EXPECT_EQ(fromLines.exitCode, 0) << fromLines.err.toStdString();
    // The garbage line runs into the frame after it, which is lost, as on
    // a line.
    EXPECT_EQ(fromLines.out.toStdString(),
              "-1.234\tDC\tV\tAUTO\t-1234\n"
              "-0.L\t\tM*\tAUTO\t-4001\n");
    EXPECT_EQ(fromLines.out, fromBytes.out);
}

TEST(HeadlessDecode, FamilyBFromStandardInputFollowsTheModel)
{
    QByteArray capture;
    capture += hexBytes("36 37 38 39 0D"); // tail of a frame: dropped
    for (const char *frame : {"A13999B00AD", "A13999B50AD", "A00123B00AD", "A1A234B00AD", "A3399930AAD"})
        capture += bytesOf(FrameEncoder::encodeBremlaHex(frame));
    capture += hexBytes("0A 31 32"); // cut off at the end

    const DmmlinkRun standard = runDmmlink({QStringLiteral("--decode"), QStringLiteral("b")}, capture);
    EXPECT_EQ(standard.exitCode, 0) << standard.err.toStdString();
    EXPECT_EQ(standard.out.toStdString(),
              "3.999\tDC\tV\tAUTO\t3999\n"
              "-.0L\tDC\tV\tAUTO\t-4001\n"
              "012.3\tDC\tmV\tAUTO\t123\n"
              "A.234\tDC\tV\tAUTO\t\n"
              "399.9\tDC\tk*\tAUTO\t3999\n");

    const DmmlinkRun pardo = runDmmlink({QStringLiteral("--decode"), QStringLiteral("b"), QStringLiteral("-"),
                                 QStringLiteral("--model"), QStringLiteral("bremla,pardo")},
                                capture);
    EXPECT_EQ(pardo.exitCode, 0) << pardo.err.toStdString();
    EXPECT_EQ(pardo.out.toStdString(),
              "39.99\tDC\tV\tAUTO\t3999\n"
              "-0.L\tDC\tV\tAUTO\t-4001\n"
              "0.123\tDC\tV\tAUTO\t123\n"
              "A2.34\tDC\tV\tAUTO\t\n"
              "399.9\tDC\tk*\tAUTO\t3999\n");
}

TEST(HeadlessDecode, MissingSourceIsOneLineAndStatusOne)
{
    const DmmlinkRun run = runDmmlink({QStringLiteral("--decode"), QStringLiteral("a"), QStringLiteral("/nonexistent/x.bin")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
}

TEST(HeadlessDecode, DeviceIsReadAtTheModelsSpeedUntilItHangsUp)
{
    PtyPair pty;
    ASSERT_TRUE(pty.isOpen());
    QProcess process;
    process.start(dmmlinkProgram(), {QStringLiteral("--decode"), QStringLiteral("b"), pty.slavePath(),
                              QStringLiteral("--model"), QStringLiteral("fennox")});
    ASSERT_TRUE(process.waitForStarted(10000));

    // Opening the port purges its queue, so repeat one frame, ten times a
    // second, until a line shows.
    const FrameEncoder::Bytes first = FrameEncoder::encodeBremlaHex("A40000B00AD");
    bool written = true;
    QTimer repeat;
    QObject::connect(&repeat, &QTimer::timeout, [&] { written = written && pty.write(first.data(), first.size()); });
    repeat.start(100);
    QByteArray out;
    ASSERT_TRUE(waitUntil([&] {
        out += process.readAllStandardOutput();
        return out.contains('\n') || !written;
    }, 20000)) << process.readAllStandardError().toStdString();
    repeat.stop();
    ASSERT_TRUE(written);
    EXPECT_EQ(pty.lineSpeed(), 19200u);

    // Each reading arrives as its own flushed line while the port stays open.
    for (const char *frame : {"A11234900AD", "A13999B40AD"}) {
        const FrameEncoder::Bytes bytes = FrameEncoder::encodeBremlaHex(frame);
        ASSERT_TRUE(pty.write(bytes.data(), bytes.size()));
    }
    EXPECT_TRUE(waitUntil([&] {
        out += process.readAllStandardOutput();
        return out.endsWith("-3.999\tDC\tV\tAUTO\t-3999\n");
    }, 5000)) << out.toStdString();
    EXPECT_TRUE(out.contains("123.4\tDC\tmA\tAUTO\t1234\n-3.999\tDC\tV\tAUTO\t-3999\n")) << out.toStdString();
    EXPECT_EQ(process.state(), QProcess::Running);

    pty.closeMaster();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    for (const QByteArray &line : out.split('\n')) {
        if (!line.isEmpty())
            EXPECT_TRUE(line == "0000\tDC\tV\tAUTO\t0" || line.startsWith("123.4") || line.startsWith("-3.999"))
                << line.toStdString();
    }
}

// From a live device each JSON line says when its frame came (local time,
// milliseconds, the offset); from a file there is no such time to give.
TEST(HeadlessDecode, JsonFromADeviceCarriesTheTimeAFileDoesNot)
{
    PtyPair pty;
    ASSERT_TRUE(pty.isOpen());
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QProcess process;
    process.start(dmmlinkProgram(), {QStringLiteral("--decode"), QStringLiteral("b"), QStringLiteral("--json"),
                                     pty.slavePath(), QStringLiteral("--model"), QStringLiteral("fennox")});
    ASSERT_TRUE(process.waitForStarted(10000));
    // Opening the port purges its queue: the frame again until a line shows.
    const FrameEncoder::Bytes frame = FrameEncoder::encodeBremlaHex("A11234900AD");
    bool written = true;
    QTimer repeat;
    QObject::connect(&repeat, &QTimer::timeout, [&] { written = written && pty.write(frame.data(), frame.size()); });
    repeat.start(100);
    QByteArray out;
    ASSERT_TRUE(waitUntil([&] {
        out += process.readAllStandardOutput();
        return out.contains('\n') || !written;
    }, 20000)) << process.readAllStandardError().toStdString();
    repeat.stop();
    pty.closeMaster();
    ASSERT_TRUE(process.waitForFinished(10000));
    out += process.readAllStandardOutput();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    static const QRegularExpression iso(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));
    const QByteArray first = out.left(out.indexOf('\n'));
    const QJsonObject line = QJsonDocument::fromJson(first).object();
    const QString time = line.value(QStringLiteral("time")).toString();
    EXPECT_TRUE(iso.match(time).hasMatch()) << first.toStdString();
    const QDateTime when = QDateTime::fromString(time, Qt::ISODateWithMs);
    EXPECT_TRUE(when >= before && when <= after) << time.toStdString();
    EXPECT_EQ(line.value(QStringLiteral("value")).toString(), QStringLiteral("123.4"));

    // The same frames from a file: the same line, without a time.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("frame.bin"));
    ASSERT_TRUE(writeBytes(path, bytesOf(frame).repeated(3)));
    const DmmlinkRun file = runDmmlink({QStringLiteral("--decode"), QStringLiteral("b"), QStringLiteral("--json"), path});
    ASSERT_EQ(file.exitCode, 0);
    const QJsonObject fromFile = QJsonDocument::fromJson(file.out.left(file.out.indexOf('\n'))).object();
    EXPECT_FALSE(fromFile.contains(QStringLiteral("time")));
    QJsonObject withoutTime = line;
    withoutTime.remove(QStringLiteral("time"));
    EXPECT_EQ(withoutTime, fromFile);
}

// The JSON lines carry the same five texts as the tab-separated ones, frame
// for frame, over a long stream of the simulator with lost and flipped bits.
TEST(HeadlessDecode, JsonAndTextAgreeOverALongMeterSimStream)
{
    for (const char *family : {"a", "b"}) {
        SCOPED_TRACE(family);
        const QByteArray stream = captureMeterSim({QStringLiteral("--family"), QLatin1String(family),
                                                   QStringLiteral("--baud"), QStringLiteral("4000000"),
                                                   QStringLiteral("--burst"), QStringLiteral("4096"),
                                                   QStringLiteral("--interval"), QStringLiteral("0"),
                                                   QStringLiteral("--loop"), QStringLiteral("--seed"),
                                                   QStringLiteral("11"), QStringLiteral("--drop"),
                                                   QStringLiteral("0.0005"), QStringLiteral("--corrupt"),
                                                   QStringLiteral("0.0005")},
                                                  200000);
        ASSERT_GE(stream.size(), 200000);
        // The demonstration always shows a number; frames without one end it.
        const QByteArray noNumber = family[0] == 'a'
                                        ? bytesOf(FrameEncoder::encodeAlda({.digits = "    ", .autoRange = true}))
                                        : bytesOf(FrameEncoder::encodeBremlaHex("A1A234B00AD"));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("sim.bin"));
        // The capture ends anywhere in a frame: a frame end first.
        ASSERT_TRUE(writeBytes(path, stream + QByteArray(1, family[0] == 'a' ? '\xE0' : '\x0D') + noNumber + noNumber));

        const DmmlinkRun text = runDmmlink({QStringLiteral("--decode"), QLatin1String(family), path});
        const DmmlinkRun json =
            runDmmlink({QStringLiteral("--decode"), QLatin1String(family), QStringLiteral("--json"), path});
        ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
        ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
        const QList<QByteArray> textLines = text.out.split('\n');
        const QList<QByteArray> jsonLines = json.out.split('\n');
        // About 14,000 frames of family A, 18,000 of family B.
        ASSERT_GT(textLines.size(), 10000);
        ASSERT_EQ(textLines.size(), jsonLines.size());
        ASSERT_TRUE(textLines.last().isEmpty() && jsonLines.last().isEmpty());
        int withoutNumber = 0;
        for (qsizetype i = 0; i + 1 < textLines.size(); ++i) {
            const QJsonObject o = QJsonDocument::fromJson(jsonLines[i]).object();
            ASSERT_FALSE(o.isEmpty()) << jsonLines[i].constData();
            const QJsonValue number = o.value(QStringLiteral("number"));
            withoutNumber += number.isNull();
            const QByteArray fromJson = (QStringList{o.value("value").toString(), o.value("mode").toString(),
                                                     o.value("unit").toString(), o.value("auto").toString(),
                                                     number.isNull() ? QString() : QString::number(number.toInt())})
                                             .join(QLatin1Char('\t'))
                                             .toUtf8();
            ASSERT_EQ(fromJson, textLines[i]) << "line " << i;
        }
        EXPECT_GE(withoutNumber, 2);
        EXPECT_TRUE(textLines[textLines.size() - 2].endsWith('\t') && textLines[textLines.size() - 3].endsWith('\t'));
    }
}

// --upper N and --lower M as the limit fields take them with their boxes
// checked: the alarm is up above N - 1 and below M - 1, stays as it was for
// a frame without a number, and goes when a reading is back inside.
TEST(HeadlessDecode, LimitsFromTheCommandLineRaiseTheAlarm)
{
    QByteArray capture;
    struct Case
    {
        const char *digits;
        bool minus;
        bool alarm;
    };
    const Case cases[] = {
        {"1233", false, false}, {"1234", false, true}, {"    ", false, true}, {"1000", false, false},
        {"0101", true, false},  {"0102", true, true},  {"0L  ", false, true}, {"0000", false, false},
    };
    for (const Case &c : cases) {
        const bool overload = c.digits[1] == 'L';
        capture += bytesOf(FrameEncoder::encodeAlda({.digits = overload ? " 0L " : c.digits,
                                                   .minus = c.minus,
                                                   .dc = true,
                                                   .volt = true}));
    }
    const DmmlinkRun run = runDmmlink({QStringLiteral("--decode"), QStringLiteral("a"), QStringLiteral("--json"),
                                         QStringLiteral("--upper"), QStringLiteral("1234"), QStringLiteral("--lower"),
                                         QStringLiteral("-100"), QStringLiteral("-")},
                                        capture);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QList<QByteArray> lines = run.out.split('\n');
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const QJsonObject o = QJsonDocument::fromJson(lines[static_cast<qsizetype>(i)]).object();
        EXPECT_EQ(o.value("alarm").toBool(), cases[i].alarm) << lines[static_cast<qsizetype>(i)].constData();
    }

    // Without the options no limit is active, even for an overload.
    const DmmlinkRun none = runDmmlink({QStringLiteral("--decode"), QStringLiteral("a"), QStringLiteral("--json")},
                                         capture);
    ASSERT_EQ(none.exitCode, 0);
    EXPECT_FALSE(none.out.contains("\"alarm\":true")) << none.out.constData();
}

// What a user meets at the edges of the source and the output: each ends
// the run at once with the right status and at most one line on stderr.
TEST(HeadlessDecode, EdgesOfSourceAndOutputEndWithTheRightStatus)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString capture = dir.filePath(QStringLiteral("alda.bin"));
    const QByteArray frame = bytesOf(FrameEncoder::encodeAlda({.digits = "1234", .dc = true, .volt = true}));
    ASSERT_TRUE(writeBytes(capture, frame.repeated(2000)));
    struct Case
    {
        const char *what;
        QStringList arguments;
        QString redirections;
        int status;
        const char *message; // expected in the one line on stderr; null: stderr empty
    };
    const Case cases[] = {
        // Closed standard input is an error, not Qt's own descriptor read forever.
        {"stdin closed", {"--decode", "a"}, "<&-", 1, "standard input"},
        {"stdin closed, named", {"--decode", "a", "-"}, "<&-", 1, "standard input"},
        {"stdin write-only", {"--decode", "a"}, "0>/dev/null", 1, "standard input"},
        {"stdout full", {"--decode", "a", capture}, ">/dev/full", 1, "cannot write standard output"},
        {"stdout full, json", {"--decode", "a", "--json", capture}, ">/dev/full", 1, "cannot write standard output"},
        {"stdout closed", {"--decode", "a", capture}, ">&-", 1, "cannot write standard output"},
        {"a directory", {"--decode", "a", dir.path()}, "", 1, "cannot open"},
        // /dev/null is an empty stream: no line, no complaint.
        {"/dev/null", {"--decode", "b", "/dev/null"}, "", 0, nullptr},
        {"stdin /dev/null", {"--decode", "a"}, "</dev/null", 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const DmmlinkRun run = runInShell(c.arguments, c.redirections);
        EXPECT_EQ(run.exitCode, c.status) << run.err.toStdString();
        if (c.message) {
            EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
            EXPECT_TRUE(run.err.startsWith("dmmlink: ")) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        } else {
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        }
        if (c.status != 0)
            EXPECT_TRUE(run.out.isEmpty());
    }
}

// /dev/zero is an endless stream of zero bytes, which never frame: it is
// read like any stream (nothing printed, nothing complained about) until the
// user stops it.
TEST(HeadlessDecode, DevZeroIsReadAsAnEndlessStreamWithoutFrames)
{
    QProcess process;
    process.start(dmmlinkProgram(), {QStringLiteral("--decode"), QStringLiteral("a"), QStringLiteral("/dev/zero")});
    ASSERT_TRUE(process.waitForStarted(10000));
    auto bytesRead = [&] {
        QFile io(QStringLiteral("/proc/%1/io").arg(process.processId()));
        if (!io.open(QIODevice::ReadOnly))
            return 0LL;
        for (const QByteArray &line : io.readAll().split('\n')) {
            if (line.startsWith("rchar: "))
                return line.mid(7).toLongLong();
        }
        return 0LL;
    };
    ASSERT_TRUE(waitUntil([&] { return bytesRead() > 64LL * 1024 * 1024 || process.state() != QProcess::Running; },
                          60000));
    EXPECT_EQ(process.state(), QProcess::Running);
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(process.readAllStandardError().isEmpty());
}

// Bytes far faster than the line (the terminal's queue full all the time):
// every frame is decoded, in order.
TEST(HeadlessDecode, FramesFasterThanTheLineAreAllDecoded)
{
    PtyPair pty;
    ASSERT_TRUE(pty.isOpen());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString outPath = dir.filePath(QStringLiteral("out.txt"));
    QProcess process;
    process.setStandardOutputFile(outPath);
    process.start(dmmlinkProgram(), {QStringLiteral("--decode"), QStringLiteral("a"), pty.slavePath()});
    ASSERT_TRUE(process.waitForStarted(10000));
    auto output = [&] { return readBytes(outPath); };

    // Opening the port purges its queue: a marker frame, repeated, shows
    // when the reader is there.
    const FrameEncoder::Bytes marker = FrameEncoder::encodeAlda({.digits = "3999", .volt = true});
    ASSERT_TRUE(waitUntil([&] {
        pty.write(marker.data(), marker.size());
        return output().contains('\n');
    }, 20000)) << process.readAllStandardError().toStdString();
    constexpr int kFrames = 3000;
    FrameEncoder::Bytes stream;
    for (int i = 0; i < kFrames; ++i) {
        char digits[5];
        std::snprintf(digits, sizeof digits, "%04d", i);
        const FrameEncoder::Bytes frame = FrameEncoder::encodeAlda({.digits = digits, .dc = true, .volt = true});
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    // Blocking writes: the terminal holds a few kilobytes, the rest waits
    // for the reader.
    bool written = false;
    std::thread writer([&] { written = pty.write(stream.data(), stream.size()); });
    // The frames follow the markers the reader saw.
    auto frameLines = [&] {
        QList<QByteArray> lines = output().split('\n');
        lines.removeLast();
        while (!lines.isEmpty() && lines.first().startsWith("3999\t"))
            lines.removeFirst();
        return lines;
    };
    const bool all = waitUntil([&] { return frameLines().size() >= kFrames; }, 60000);
    writer.join();
    ASSERT_TRUE(written);
    ASSERT_TRUE(all) << frameLines().size() << " of " << kFrames;

    const QList<QByteArray> lines = frameLines();
    ASSERT_EQ(lines.size(), kFrames);
    for (int i = 0; i < kFrames; ++i) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%04d\tDC\tV\tMANU\t%d", i, i);
        ASSERT_EQ(lines[i], QByteArray(expected)) << "frame " << i;
    }
    pty.closeMaster();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
}

// auto finds the family and prints the very JSON lines the family's own
// decoding prints, from the first frame, whether it decides early in a long
// capture or only at the end of one too short for a verdict (a lone frame).
TEST(HeadlessDecode, AutoGivesTheJsonLinesOfTheFamilyItFinds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const int frames : {1, 300}) {
        for (const char *family : {"a", "b"}) {
            SCOPED_TRACE(std::string(family) + ", " + std::to_string(frames) + " frames");
            QByteArray capture;
            for (int i = 0; i < frames; ++i) {
                char digits[5];
                std::snprintf(digits, sizeof digits, "%04d", (i * 37) % 4000);
                capture += family[0] == 'a'
                               ? bytesOf(FrameEncoder::encodeAlda({.digits = digits, .point = i % 4, .dc = true, .volt = true}))
                               : bytesOf(FrameEncoder::encodeBremla({.range = i % 4, .digits = digits}));
            }
            const QString path = dir.filePath(QStringLiteral("capture-%1-%2.bin").arg(QLatin1String(family)).arg(frames));
            ASSERT_TRUE(writeBytes(path, capture));
            const DmmlinkRun known = runDmmlink({QStringLiteral("--decode"), QLatin1String(family), QStringLiteral("--json"), path});
            const DmmlinkRun found = runDmmlink({QStringLiteral("--decode"), QStringLiteral("auto"), QStringLiteral("--json"), path});
            ASSERT_EQ(known.exitCode, 0) << known.err.toStdString();
            ASSERT_EQ(found.exitCode, 0) << found.err.toStdString();
            EXPECT_EQ(known.out.count('\n'), frames);
            EXPECT_EQ(found.out, known.out);
            EXPECT_TRUE(found.err.startsWith(QByteArray("dmmlink: family ") + family)) << found.err.toStdString();
        }
    }
}

// --decode with a model of another protocol reads a device at the model's
// line: speed, data bits, parity and stop bits, here the UT61E's 19200 7O1
// and a Metex meter's 1200 7N2 (its frame sent here unasked).
TEST(HeadlessDecode, DeviceIsReadAtTheProtocolsLine)
{
    struct Case
    {
        const char *model;
        const char *frame;
        const char *line; // the text line its frame gives
        std::uint32_t speed;
        tcflag_t parity, stop;
    };
    const Case cases[] = {
        {"uni-t-ut61e", "012345;000:0\r\n", "1.2345\tDC\tV\tAUTO\t12345\n", 19200, PARENB | PARODD, 0},
        {"metex-m3640d", "DC -1.234   V\r", "-1.234\tDC\tV\t\t-1234\n", 1200, 0, CSTOPB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        PtyPair pty;
        ASSERT_TRUE(pty.isOpen());
        QProcess process;
        process.start(dmmlinkProgram(), {QStringLiteral("--decode"), QLatin1String(c.model), pty.slavePath()});
        ASSERT_TRUE(process.waitForStarted(10000));
        // Opening the port purges its queue: the frame goes again until a
        // line shows.
        const std::string frame = c.frame;
        bool written = true;
        QTimer repeat;
        QObject::connect(&repeat, &QTimer::timeout, [&] { written = written && pty.write(frame); });
        repeat.start(100);
        QByteArray out;
        ASSERT_TRUE(waitUntil([&] {
            out += process.readAllStandardOutput();
            return out.contains('\n') || !written;
        }, 20000)) << process.readAllStandardError().toStdString();
        repeat.stop();
        EXPECT_TRUE(out.startsWith(c.line)) << out.toStdString();
        EXPECT_EQ(pty.lineSpeed(), c.speed);
        // A pseudo-terminal forces eight bits and no parity check whatever
        // is set (CSIZE, PARENB), but keeps the parity's sense and the stop
        // bits: those show the line that was asked for.
        const termios line = pty.attributes();
        EXPECT_EQ(line.c_cflag & PARODD, c.parity & PARODD);
        EXPECT_EQ(line.c_cflag & CSTOPB, c.stop);
        pty.closeMaster();
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
}
