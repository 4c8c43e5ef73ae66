#include "app/CommandLine.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

ParsedCommandLine parse(const QStringList &args)
{
    return parseCommandLine(QStringList{QStringLiteral("dmmlink")} + args);
}

} // namespace

TEST(CommandLine, NoOptionsOpensTheWindowAsTheStoredLayoutSays)
{
    const auto p = parse({});
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.options.mode, Options::Window);
    EXPECT_TRUE(p.options.model.isChecked(ModelBox::IFRendo));
    for (const QString &port : p.options.ports)
        EXPECT_TRUE(port.isEmpty());
    EXPECT_FALSE(p.options.quitAfterFirstPaint);
}

TEST(CommandLine, ReadsEveryOption)
{
    const auto p = parse({"--port", "1=/dev/ttyUSB0", "--port=3=/dev/pts/7", "--port", "1=/dev/ttyUSB1",
                          "--model", "Fennox,ifPARDO", "--quit-after-first-paint"});
    ASSERT_TRUE(p.ok()) << p.error.toStdString();
    EXPECT_EQ(p.options.ports[0], "/dev/ttyUSB1"); // the last one given wins
    EXPECT_TRUE(p.options.ports[1].isEmpty());
    EXPECT_EQ(p.options.ports[2], "/dev/pts/7");
    EXPECT_TRUE(p.options.model.isChecked(ModelBox::IFFennox));
    EXPECT_TRUE(p.options.model.isChecked(ModelBox::IFPardo));
    EXPECT_FALSE(p.options.model.isChecked(ModelBox::IFRendo));
    EXPECT_TRUE(p.options.quitAfterFirstPaint);

    const auto d = parse({"--decode", "B", "capture.bin", "--model=bremla"});
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.options.mode, Options::Decode);
    EXPECT_EQ(d.options.decodeFamily, 'B');
    EXPECT_EQ(d.options.decodeSource, "capture.bin");

    const auto stdinDecode = parse({"--decode", "a"});
    ASSERT_TRUE(stdinDecode.ok());
    EXPECT_EQ(stdinDecode.options.decodeFamily, 'A');
    EXPECT_EQ(stdinDecode.options.decodeSource, "-");
    EXPECT_EQ(parse({"--decode", "a", "-"}).options.decodeSource, "-");
    EXPECT_EQ(parse({"--decode", "a", "--", "--odd-name"}).options.decodeSource, "--odd-name");

    const auto create = parse({"--create-log-table", "log.db"});
    ASSERT_TRUE(create.ok());
    EXPECT_EQ(create.options.mode, Options::CreateLogTable);
    EXPECT_EQ(create.options.createLogTablePath, "log.db");

    EXPECT_EQ(parse({"--version"}).options.mode, Options::Version);
    EXPECT_EQ(parse({"--decode", "a", "-h"}).options.mode, Options::Help);
}

TEST(CommandLine, RefusesBadOptionsWithOneLine)
{
    const QStringList bad[] = {
        {"--bogus"}, {"-x"}, {"stray"}, {"--port"}, {"--port", "5=/dev/ttyS4"}, {"--port", "0=/dev/x"},
        {"--port", "/dev/ttyS0"}, {"--port", "1="}, {"--port", "x=/dev/ttyS0"}, {"--model", "nosuch"},
        {"--model", "rendo,,bremla"}, {"--model"}, {"--decode"}, {"--decode", "c"},
        {"--decode", "a", "one", "two"}, {"--create-log-table"}, {"--create-log-table", ""},
        {"--decode", "a", "--create-log-table", "x.db"}, {"--help=yes"},
    };
    for (const QStringList &args : bad) {
        const auto p = parse(args);
        EXPECT_FALSE(p.ok()) << args.join(' ').toStdString();
        EXPECT_FALSE(p.error.contains('\n')) << p.error.toStdString();
    }
    EXPECT_TRUE(parse({"--model", "nosuch"}).error.contains("nosuch"));
}

TEST(CommandLine, ProgramExitsWithStatusTwoOnBadOptionsAndZeroOnHelp)
{
    const QString program = qEnvironmentVariable("DMM_BUILD_DIR") + "/src/dmmlink";
    QProcess proc;
    proc.start(program, {"--port", "9=/dev/null"});
    ASSERT_TRUE(proc.waitForFinished(10000));
    EXPECT_EQ(proc.exitCode(), 2);
    const QByteArray err = proc.readAllStandardError();
    EXPECT_TRUE(err.startsWith("dmmlink: ")) << err.constData();
    EXPECT_EQ(err.count('\n'), 1);

    proc.start(program, {"--help"});
    ASSERT_TRUE(proc.waitForFinished(10000));
    EXPECT_EQ(proc.exitCode(), 0);
    EXPECT_TRUE(proc.readAllStandardOutput().contains("--port N=DEVICE"));
}
