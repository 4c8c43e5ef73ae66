// dmmlink --decode run as a process on capture files of both families.

#include "PtyPair.h"

#include "acquisition/FrameEncoder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>

namespace {

// Builds the path of the program under test from DMM_BUILD_DIR, or from the working directory when
// that variable is unset, so the tests must run from the build tree or have the variable set.
QString program()
{
    const char *dir = std::getenv("DMM_BUILD_DIR");
    return QString::fromLocal8Bit(dir ? dir : ".") + QStringLiteral("/src/dmmlink");
}

struct ProcessResult
{
    int exitCode = -1;
    QByteArray out, err;
};

// Input is written only when non-empty, but the write channel is always closed, so a decode that
// reads standard input sees its end and can finish within the 20-second wait.
ProcessResult runDecode(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program(), arguments);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a void function; a failed
    // start still returns a result, with whatever exit code and output QProcess reports.
    EXPECT_TRUE(process.waitForStarted(10000)) << program().toStdString();
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(20000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

QByteArray bytes(const FrameEncoder::Bytes &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<int>(b.size()));
}

// A string that fails to parse is reported as a test failure, and the bytes parsed so far are
// still returned.
QByteArray hexBytes(const char *text)
{
    FrameEncoder::Bytes b;
    EXPECT_TRUE(FrameEncoder::parseHexBytes(text, b)) << text;
    return bytes(b);
}

} // namespace

TEST(HeadlessDecode, FamilyACaptureGivesOneLinePerDecodedFrame)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray capture;
    // Starts in mid-frame: dropped, as the window would drop it.
    capture += hexBytes("68 7B 8D 90 A0 B0 C0 D4 E0");
    // The three frames that follow are the first three expected lines, each printed as
    // tab-separated fields: display text, coupling, unit, range mode, then the integer reading
    // (4001 or -4001 for an overload, empty for a blank display).
    capture += hexBytes("17 28 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0");
    capture += hexBytes("12 20 30 47 5D 6E 78 80 90 A0 B2 C4 D0 E0");
    capture += hexBytes("12 28 30 47 5D 6E 78 80 90 A0 B2 C4 D0 E0");
    // A frame with a lost byte: dropped.
    capture += hexBytes("17 28 35 4D 5B 61 7F 82 A0 B0 C0 D4 E0");
    // All positions blank: printed without a number.
    capture += hexBytes("12 20 30 40 50 60 70 80 90 A0 B0 C0 D0 E0");
    capture += bytes(FrameEncoder::encodeAlda({.digits = "0012", .point = 2, .ac = true, .milli = true, .volt = true}));
    capture += bytes(FrameEncoder::encodeAlda({.digits = "1000", .kilo = true, .hertz = true}));
    const QString path = dir.filePath(QStringLiteral("alda.bin"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(capture);
    }

    // Family "a" with a file path; the capture's dropped partial frame and damaged frame must
    // leave no trace on either stream.
    const ProcessResult run = runDecode({QStringLiteral("--decode"), QStringLiteral("a"), path});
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

TEST(HeadlessDecode, FamilyBFromStandardInputFollowsTheModel)
{
    QByteArray capture;
    // Both the leading tail and the trailing bytes at 101 are partial frames, and neither may
    // produce a line.
    capture += hexBytes("36 37 38 39 0D"); // tail of a frame: dropped
    for (const char *frame : {"A13999B00AD", "A13999B50AD", "A00123B00AD", "A1A234B00AD", "A3399930AAD"})
        capture += bytes(FrameEncoder::encodeBremlaHex(frame));
    capture += hexBytes("0A 31 32"); // cut off at the end

    // With no path, family "b" reads standard input; the second run passes "-" explicitly, so both
    // forms are covered.
    const ProcessResult standard = runDecode({QStringLiteral("--decode"), QStringLiteral("b")}, capture);
    EXPECT_EQ(standard.exitCode, 0) << standard.err.toStdString();
    EXPECT_EQ(standard.out.toStdString(),
              "3.999\tDC\tV\tAUTO\t3999\n"
              "-.0L\tDC\tV\tAUTO\t-4001\n"
              "012.3\tDC\tmV\tAUTO\t123\n"
              "A.234\tDC\tV\tAUTO\t\n"
              "399.9\tDC\tk*\tAUTO\t3999\n");

    // Naming a model moves the decimal point on the same frames, for example 3.999 becomes 39.99
    // and 012.3 becomes 0.123, while the integer field stays the same.
    const ProcessResult pardo = runDecode({QStringLiteral("--decode"), QStringLiteral("b"), QStringLiteral("-"),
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

// A path that cannot be opened must give exit status 1, nothing on standard output, and exactly
// one line on standard error.
TEST(HeadlessDecode, MissingSourceIsOneLineAndStatusOne)
{
    const ProcessResult run = runDecode({QStringLiteral("--decode"), QStringLiteral("a"), QStringLiteral("/nonexistent/x.bin")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
}

TEST(HeadlessDecode, DeviceIsReadAtTheModelsSpeedUntilItHangsUp)
{
    PtyPair pty;
    ASSERT_TRUE(pty.isOpen());
    QProcess process;
    // The model "fennox" selects the line speed that the pty reports at 155 (19200).
    process.start(program(), {QStringLiteral("--decode"), QStringLiteral("b"), pty.slavePath(),
                              QStringLiteral("--model"), QStringLiteral("fennox")});
    ASSERT_TRUE(process.waitForStarted(10000));

    // Opening the port purges its queue, so repeat one frame, ten times a
    // second, until a line shows.
    const FrameEncoder::Bytes first = FrameEncoder::encodeBremlaHex("A40000B00AD");
    bool written = true;
    QTimer repeat;
    // Once a write fails, written stays false and further writes are skipped, so the wait ends
    // early and the check at 154 reports the failure.
    QObject::connect(&repeat, &QTimer::timeout, [&] { written = written && pty.write(first.data(), first.size()); });
    repeat.start(100);
    QByteArray out;
    ASSERT_TRUE(waitUntil([&] {
        out += process.readAllStandardOutput();
        return out.contains('\n') || !written;
    }, 20000)) << process.readAllStandardError().toStdString();
    repeat.stop();
    ASSERT_TRUE(written);
    // Checked only after a line has shown, since by then the program has opened the port and set
    // its speed.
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
    // Both readings must appear, adjacent and in order, after whatever repeats of the first frame
    // came through.
    EXPECT_TRUE(out.contains("123.4\tDC\tmA\tAUTO\t1234\n-3.999\tDC\tV\tAUTO\t-3999\n")) << out.toStdString();
    EXPECT_EQ(process.state(), QProcess::Running);

    // Closing the master side is the hang-up; the program must then leave normally with status 0.
    pty.closeMaster();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The repeated first frame may have been decoded several times, so each line is checked
    // against the three possible readings rather than against a fixed count.
    for (const QByteArray &line : out.split('\n')) {
        if (!line.isEmpty())
            EXPECT_TRUE(line == "0000\tDC\tV\tAUTO\t0" || line.startsWith("123.4") || line.startsWith("-3.999"))
                << line.toStdString();
    }
}
